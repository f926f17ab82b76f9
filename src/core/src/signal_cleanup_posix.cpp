// The signal handlers on POSIX: SIGINT, SIGTERM and SIGHUP through
// sigaction; entries removed with fstatat and unlinkat.
#include "signal_cleanup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "signal_cleanup_platform.hpp"

namespace vantrel {
namespace {

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_signal(int sig) {
  // The interrupted code may be about to read errno, which the removals and
  // raise may set.
  const int saved_errno = errno;
  write_erased_text();
  remove_registered_entries();
  // The handler was reset to the default on entry (SA_RESETHAND), and the
  // signal is blocked until this returns: raised again, it then ends the
  // process, so that the parent sees death by that signal.
  raise(sig);
  errno = saved_errno;
}

}  // namespace

void write_standard_error(const char* text, std::size_t size) {
  while (size != 0) {
    const ssize_t written = write(STDERR_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void remove_registered_file(std::intptr_t folder, const char* name) { unlinkat(static_cast<int>(folder), name, 0); }

void remove_registered_folder(std::intptr_t folder, std::intptr_t parent, const char* name) {
  // Only while its name still leads to it: renamed, it is left for the sweep of a later process.
  struct stat self {};
  struct stat named {};
  if (fstat(static_cast<int>(folder), &self) == 0 &&
      fstatat(static_cast<int>(parent), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && self.st_dev == named.st_dev &&
      self.st_ino == named.st_ino) {
    unlinkat(static_cast<int>(parent), name, AT_REMOVEDIR);
  }
}

void install_signal_cleanup() {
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
}

}  // namespace vantrel
