// Cleanup when a program is ended from outside: on SIGINT, SIGTERM or SIGHUP
// (on Windows Ctrl-C, Ctrl-Break or closing the console) the text that blanks
// a status line is written to standard error and the temporary files and
// folders registered here are removed, then the process ends as that signal
// ends it. The one seam for signals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vantrel {

/// Installs the handlers; each program's main calls it once, first thing. A
/// signal the process was started with ignored (as nohup does with SIGHUP)
/// stays ignored.
void install_signal_cleanup();

/// The handlers write `text` to standard error first: the text that blanks a
/// status line shown there, so that it does not stay on the terminal after
/// the program ends. Empty (the start): nothing is written. Cut at 1023
/// bytes. Called from one thread at a time.
void set_erased_on_signal(std::string_view text);

/// While it lives, the handlers remove an entry of an open folder (a
/// descriptor on POSIX, a HANDLE on Windows), reached through that folder so
/// that a rename of it or of anything above it changes nothing of what goes:
/// every file first, then every folder, so that a folder holding only
/// registered files goes too. Nothing is registered for a name longer than
/// 4095 characters or beyond 32 entries at once; what a signal leaves then is
/// cleared as a killed process's is.
class RemovedOnSignal {
 public:
  /// The file `name` in the open folder `folder`.
  RemovedOnSignal(std::intptr_t folder, const std::filesystem::path& name);
  /// The open folder `folder` itself. On POSIX it is `name` in the open folder
  /// `parent`, and goes only while that name still leads to it; on Windows
  /// `name` is its path, which its handle (opened without FILE_SHARE_DELETE)
  /// keeps leading to it until the handler closes that handle and removes it
  /// (`parent` unused).
  RemovedOnSignal(std::intptr_t folder, std::intptr_t parent, const std::filesystem::path& name);
  /// A handler that has taken the entry is removing it as the process ends:
  /// this then waits for that end, so that the handles it uses stay open.
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  int slot_ = -1;  // in the handlers' table; -1 when not registered
};

}  // namespace vantrel
