// The tools that identify the instrument and drive the capture lifecycle.
#pragma once

#include <vector>

#include "tool.hpp"

namespace vantrel {

/// list_devices, open_capture, close_capture, start_capture, stop_capture,
/// capture_status and wait_for_capture.
std::vector<ToolEntry> capture_tools();

}  // namespace vantrel
