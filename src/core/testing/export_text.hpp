// Pieces of export files and export commands as the tests of the report
// operations write and read them.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel::testing {

/// A cell as the application writes it: `="text"`.
inline std::string E(const std::string& text) { return "=\"" + text + "\""; }

/// The quoted path of an export command.
inline std::string quoted_path(const std::string& command) {
  const std::size_t open = command.find('"');
  return command.substr(open + 1, command.find('"', open + 1) - open - 1);
}

}  // namespace vantrel::testing
