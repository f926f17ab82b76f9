// The signal handlers and the table of paths they remove: sigaction, unlink
// and rmdir on POSIX, a console control handler on Windows.
#include "signal_cleanup.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace vantrel {
namespace {

constexpr std::size_t max_entries = 32;
constexpr std::size_t max_path = 4096;  // characters, the terminating zero included

// A slot goes Free -> Filling -> Ready with its owner, back to Free when the
// owner lets it go, or Ready -> Claimed when a handler takes it: the path is
// written only while Filling and read only once Claimed, so neither side
// ever sees it half-written.
enum SlotState : int { Free, Filling, Ready, Claimed };

struct Slot {
  std::atomic<int> state{Free};
  bool folder = false;
  std::filesystem::path::value_type path[max_path] = {};
};

// Fixed and preformatted, because a signal handler may not allocate or lock.
static_assert(std::atomic<int>::is_always_lock_free);
constinit Slot slots[max_entries];

#ifdef _WIN32
// The handler runs on a thread of its own while the others go on, and Windows deletes no file
// that one of them holds open (as a query does while it reads its export, for a moment each
// poll): a file, and then its folder, are tried again until that moment has passed.
void remove_file(const wchar_t* path) {
  for (int attempt = 0; attempt < 100 && !DeleteFileW(path) && GetLastError() == ERROR_SHARING_VIOLATION; ++attempt) {
    Sleep(10);
  }
}
void remove_folder(const wchar_t* path) {
  for (int attempt = 0; attempt < 100 && !RemoveDirectoryW(path) && GetLastError() == ERROR_DIR_NOT_EMPTY; ++attempt) {
    Sleep(10);
  }
}
#else
void remove_file(const char* path) { unlink(path); }
void remove_folder(const char* path) { rmdir(path); }
#endif

// Removes every registered file, then every registered folder.
void remove_registered() {
  std::size_t folders[max_entries];
  std::size_t folder_count = 0;
  for (std::size_t i = 0; i < max_entries; ++i) {
    int ready = Ready;
    if (!slots[i].state.compare_exchange_strong(ready, Claimed, std::memory_order_acq_rel)) continue;
    if (slots[i].folder) {
      folders[folder_count++] = i;
    } else {
      remove_file(slots[i].path);
    }
  }
  for (std::size_t i = 0; i < folder_count; ++i) remove_folder(slots[folders[i]].path);
}

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  remove_registered();
  // What the default handler ends a process with.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

#else

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_signal(int sig) {
  // The interrupted code may be about to read errno, which the removals and
  // raise may set.
  const int saved_errno = errno;
  remove_registered();
  // The handler was reset to the default on entry (SA_RESETHAND), and the
  // signal is blocked until this returns: raised again, it then ends the
  // process, so that the parent sees death by that signal.
  raise(sig);
  errno = saved_errno;
}

#endif

}  // namespace

void install_signal_cleanup() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESETHAND;
  // One cleanup at a time: the other signals wait until it is done.
  sigemptyset(&action.sa_mask);
  for (int sig : cleanup_signals) sigaddset(&action.sa_mask, sig);
  for (int sig : cleanup_signals) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
#endif
}

RemovedOnSignal::RemovedOnSignal(const std::filesystem::path& path, CleanupEntry entry) {
  const auto& text = path.native();
  if (text.size() >= max_path) return;
  for (std::size_t i = 0; i < max_entries; ++i) {
    int free = Free;
    if (!slots[i].state.compare_exchange_strong(free, Filling, std::memory_order_acq_rel)) continue;
    text.copy(slots[i].path, text.size());
    slots[i].path[text.size()] = 0;
    slots[i].folder = entry == CleanupEntry::Folder;
    slots[i].state.store(Ready, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ < 0) return;
  // Fails only when a handler has claimed the slot, as the process ends.
  int ready = Ready;
  slots[slot_].state.compare_exchange_strong(ready, Free, std::memory_order_acq_rel);
}

}  // namespace vantrel
