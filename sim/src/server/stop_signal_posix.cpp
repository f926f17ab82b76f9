// SIGINT/SIGTERM through a self-pipe, on POSIX systems.
#include "stop_signal.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zelkor_sim {
namespace {

// A signal handler can reach only process-wide state.
volatile std::sig_atomic_t write_handle = -1;

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  if (write_handle >= 0) {
    const ssize_t ignored = ::write(write_handle, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

}  // namespace

std::expected<StopSignal, std::string> StopSignal::install() {
  int handles[2];
  if (::pipe2(handles, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  write_handle = handles[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  return StopSignal(handles[0]);
}

StopSignal::~StopSignal() {
  if (read_handle_ >= 0) ::close(read_handle_);
}

}  // namespace zelkor_sim
