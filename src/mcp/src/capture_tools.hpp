// The tools that identify the instrument and drive the capture lifecycle.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool.hpp"

namespace vantrel {

/// The message of a wait's progress: the phase, trimmed, then the
/// percentage when the application gave a finite one ("Capturing 42%").
std::string wait_progress_message(std::string_view phase, std::optional<double> percent);

/// list_devices, open_capture, close_capture, start_capture, stop_capture,
/// capture_status and wait_for_capture.
std::vector<ToolEntry> capture_tools();

}  // namespace vantrel
