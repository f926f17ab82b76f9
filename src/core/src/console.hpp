// The console a program runs in, as far as the doctor reports it: on Windows
// the code pages it reads and shows text in.
#pragma once

#include <optional>

namespace vantrel {

/// The code pages of a console.
struct ConsoleCodePages {
  unsigned input;
  unsigned output;
};

/// Whether this platform's consoles have code pages, which the doctor then
/// reports: Windows' have; a POSIX terminal takes bytes as they are.
bool consoles_have_code_pages();

/// The code pages of the console this process is attached to; absent when it
/// has none, and always on POSIX, where a terminal takes bytes as they are.
std::optional<ConsoleCodePages> console_code_pages();

}  // namespace vantrel
