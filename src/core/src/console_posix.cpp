// The console on POSIX: a terminal has no code page of its own.
#include "console.hpp"

namespace vantrel {

bool consoles_have_code_pages() { return false; }

std::optional<ConsoleCodePages> console_code_pages() { return std::nullopt; }

}  // namespace vantrel
