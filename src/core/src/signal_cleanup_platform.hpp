// What the table of signal_cleanup.cpp and each platform's handlers
// (signal_cleanup_posix.cpp, signal_cleanup_win32.cpp) give each other. All
// three may run in a signal handler (on Windows, a console control handler):
// they neither allocate nor lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace vantrel {

/// Writes the text set_erased_on_signal holds to standard error.
void write_erased_text();

/// Writes `size` bytes to standard error, unbuffered.
void write_standard_error(const char* text, std::size_t size);

/// Removes every registered file, then every registered folder; what it has
/// taken stays taken, so a second signal removes nothing twice.
void remove_registered_entries();

/// Removes the file `name` in the open folder `folder`.
void remove_registered_file(std::intptr_t folder, const std::filesystem::path::value_type* name);

/// Removes the open folder `folder`: on POSIX `name` in the open folder
/// `parent`, while that name still leads to it; on Windows `name` is its path
/// (`parent` unused), and its handle is closed first.
void remove_registered_folder(std::intptr_t folder, std::intptr_t parent, const std::filesystem::path::value_type* name);

}  // namespace vantrel
