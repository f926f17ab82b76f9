// The options both programs take to reach the application (--library,
// --app-type, --timeout) and to trace what they send it (--trace), as the
// command line gave them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app_type.hpp"

namespace vantrel {

struct ConnectionOptions {
  std::optional<std::string> library;  // as given
  std::string app_type = "alder";      // one of the app_types options
  std::uint64_t timeout = 0;           // seconds one command may run
  std::optional<std::string> trace;    // the trace file, as given
};

/// The code of the --app-type value, which the parser has already checked.
inline std::uint32_t app_type_code(const ConnectionOptions& options) {
  for (const auto& entry : app_types) {
    if (entry.option == options.app_type) return entry.code;
  }
  return app_types[0].code;
}

}  // namespace vantrel
