// UTC wall time as ISO 8601 text, which the command trace and the server's
// log lines start with.
#pragma once

#include <chrono>
#include <string>

namespace vantrel {

/// `at` in UTC to the microsecond: "2026-01-03T16:01:02.123456Z".
std::string utc_time_text(std::chrono::system_clock::time_point at);

}  // namespace vantrel
