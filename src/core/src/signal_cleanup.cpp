// The signal handlers and the table of entries they remove: sigaction,
// fstatat and unlinkat on POSIX, a console control handler on Windows.
#include "signal_cleanup.hpp"

#ifdef _WIN32
#include <windows.h>

#include "folder_relative_win32.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <thread>

namespace vantrel {
namespace {

constexpr std::size_t max_entries = 32;
constexpr std::size_t max_path = 4096;  // characters, the terminating zero included

// A slot goes Free -> Filling -> Ready with its owner, back to Free when the
// owner lets it go, or Ready -> Claimed when a handler takes it: the entry is
// written only while Filling and read only once Claimed, so neither side
// ever sees it half-written.
enum SlotState : int { Free, Filling, Ready, Claimed };

struct Slot {
  std::atomic<int> state{Free};
  bool is_folder = false;
  std::intptr_t folder = -1;  // the folder the file is in, or the folder itself
  std::intptr_t parent = -1;  // the folder a folder is in (POSIX)
  std::filesystem::path::value_type name[max_path] = {};  // in the folder; a folder's own path on Windows
};

// Fixed and preformatted, because a signal handler may not allocate or lock.
static_assert(std::atomic<int>::is_always_lock_free);
constinit Slot slots[max_entries];

#ifdef _WIN32
HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The handler runs on a thread of its own while the others go on, and Windows deletes no file
// that one of them holds open without sharing deletion, nor a folder before the files in it
// are gone: a file, and then its folder, are tried again until that moment has passed.
void remove_file(const Slot& slot) {
  for (int attempt = 0; attempt < 100 && remove_in_folder(handle_of(slot.folder), slot.name) == ERROR_SHARING_VIOLATION;
       ++attempt) {
    Sleep(10);
  }
}
void remove_folder(const Slot& slot) {
  // The process ends once the handler is done: a look through the closed
  // handle meanwhile only fails.
  CloseHandle(handle_of(slot.folder));
  for (int attempt = 0; attempt < 100 && !RemoveDirectoryW(slot.name) && GetLastError() == ERROR_DIR_NOT_EMPTY;
       ++attempt) {
    Sleep(10);
  }
}
#else
void remove_file(const Slot& slot) { unlinkat(static_cast<int>(slot.folder), slot.name, 0); }
void remove_folder(const Slot& slot) {
  // Only while its name still leads to it: renamed, it is left for the sweep of a later process.
  struct stat self {};
  struct stat named {};
  if (fstat(static_cast<int>(slot.folder), &self) == 0 &&
      fstatat(static_cast<int>(slot.parent), slot.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      self.st_dev == named.st_dev && self.st_ino == named.st_ino) {
    unlinkat(static_cast<int>(slot.parent), slot.name, AT_REMOVEDIR);
  }
}
#endif

// Removes every registered file, then every registered folder.
void remove_registered() {
  std::size_t folders[max_entries];
  std::size_t folder_count = 0;
  for (std::size_t i = 0; i < max_entries; ++i) {
    int ready = Ready;
    if (!slots[i].state.compare_exchange_strong(ready, Claimed, std::memory_order_acq_rel)) continue;
    if (slots[i].is_folder) {
      folders[folder_count++] = i;
    } else {
      remove_file(slots[i]);
    }
  }
  for (std::size_t i = 0; i < folder_count; ++i) remove_folder(slots[folders[i]]);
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

// Takes a free slot for the entry; -1 when none is free or `name` is too long.
int registered(bool is_folder, std::intptr_t folder, std::intptr_t parent, const std::filesystem::path& name) {
  const auto& text = name.native();
  if (text.size() >= max_path) return -1;
  for (std::size_t i = 0; i < max_entries; ++i) {
    int free = Free;
    if (!slots[i].state.compare_exchange_strong(free, Filling, std::memory_order_acq_rel)) continue;
    text.copy(slots[i].name, text.size());
    slots[i].name[text.size()] = 0;
    slots[i].is_folder = is_folder;
    slots[i].folder = folder;
    slots[i].parent = parent;
    slots[i].state.store(Ready, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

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

RemovedOnSignal::RemovedOnSignal(std::intptr_t folder, const std::filesystem::path& name)
    : slot_(registered(false, folder, -1, name)) {}

RemovedOnSignal::RemovedOnSignal(std::intptr_t folder, std::intptr_t parent, const std::filesystem::path& name)
    : slot_(registered(true, folder, parent, name)) {}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ < 0) return;
  int ready = Ready;
  if (slots[slot_].state.compare_exchange_strong(ready, Free, std::memory_order_acq_rel)) return;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace vantrel
