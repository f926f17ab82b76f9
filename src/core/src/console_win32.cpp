// The console on Windows: GetConsoleCP and GetConsoleOutputCP, which give 0
// to a process without a console.
#include "console.hpp"

#include <windows.h>

namespace vantrel {

bool consoles_have_code_pages() { return true; }

std::optional<ConsoleCodePages> console_code_pages() {
  const UINT input = GetConsoleCP();
  const UINT output = GetConsoleOutputCP();
  if (input == 0 && output == 0) return std::nullopt;
  return ConsoleCodePages{input, output};
}

}  // namespace vantrel
