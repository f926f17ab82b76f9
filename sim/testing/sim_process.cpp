// Starting and stopping zelkor-sim child processes (POSIX).
#include "sim_process.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks and execs the simulator and holds the child in an object that ends it again. The three
// start functions meet in launch(), which makes a directory, builds the arguments, forks, and
// polls until the child serves. pid_ carries the ownership: above zero the child is still to be
// stopped and reaped, -1 means it was reaped or moved to another object. That lets stop() run
// twice, or from the destructor after an explicit call.
extern char** environ;

namespace zelkor_sim {
namespace {

// Follows the shell's convention, so that an exit and a death by signal fit one number: exit(1)
// gives 1, SIGTERM (15) gives 143.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

// Members are initialised in the order the header declares them; the socket path is built from
// directory_, since the parameter has been moved from by then.
SimProcess::SimProcess(int pid, std::filesystem::path directory)
    : pid_(pid), directory_(std::move(directory)), socket_path_(directory_ / "sim.sock"), address_(socket_path_.string()) {}

SimProcess::SimProcess(SimProcess&& other) noexcept
    : pid_(other.pid_),
      exit_status_(other.exit_status_),
      directory_(std::move(other.directory_)),
      socket_path_(std::move(other.socket_path_)),
      address_(std::move(other.address_)) {
  // Leaves the source nothing to stop or remove; its destructor would otherwise end the process
  // and delete the directory the new object owns.
  other.pid_ = -1;
  other.directory_.clear();
}

SimProcess::~SimProcess() {
  stop();
  std::error_code ignored;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::expected<SimProcess, std::string> SimProcess::start(const std::vector<std::string>& arguments) {
  return launch(std::nullopt, Listener::Socket, arguments);
}

std::expected<SimProcess, std::string> SimProcess::start_as(unsigned user, const std::vector<std::string>& arguments) {
  return launch(user, Listener::Socket, arguments);
}

std::expected<SimProcess, std::string> SimProcess::start_tcp(const std::vector<std::string>& arguments) {
  return launch(std::nullopt, Listener::Tcp, arguments);
}

std::expected<SimProcess, std::string> SimProcess::launch(std::optional<unsigned> user, Listener listener,
                                                          const std::vector<std::string>& arguments) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelkor-sim-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(std::string("cannot create a private directory: ") + std::strerror(errno));
  }
  const std::filesystem::path directory = pattern;
  const auto fail = [&](const std::string& what, int error) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return std::unexpected(what + ": " + std::strerror(error));
  };
  if (user && ::chown(directory.c_str(), *user, *user) != 0) return fail("cannot give " + pattern + " away", errno);
  std::vector<std::string> argv_text{ZELKOR_SIM_PATH};
  if (listener == Listener::Tcp) {
    argv_text.insert(argv_text.end(), {"--tcp-port", "0"});
  } else {
    argv_text.insert(argv_text.end(), {"--socket", (directory / "sim.sock").string()});
  }
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  // The TCP address comes on standard output, the one line written there.
  int output[2] = {-1, -1};
  if (listener == Listener::Tcp && ::pipe2(output, O_CLOEXEC) != 0) return fail("cannot create a pipe", errno);
  // Run from a descriptor opened before the change of user: another user may
  // run the program where a folder on its path is closed to it (a build under
  // /root, mode 0700).
  const int program = ::open(ZELKOR_SIM_PATH, O_RDONLY | O_CLOEXEC);
  if (program < 0) return fail("cannot open " ZELKOR_SIM_PATH, errno);
  // Forked rather than spawned, to change the user and to tie the sim's life
  // to this thread's: a test that crashes would otherwise leave it running,
  // holding the test runner's pipes. Between fork and exec only
  // async-signal-safe calls.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(program);
    return fail("cannot start " ZELKOR_SIM_PATH, error);
  }
  if (pid == 0) {
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(127);
    // After the change of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    if (output[1] >= 0 && ::dup2(output[1], 1) < 0) ::_exit(127);
    ::fexecve(program, argv.data(), environ);
    ::_exit(127);
  }
  ::close(program);
  if (output[1] >= 0) ::close(output[1]);
  SimProcess process(pid, directory);
  auto serving = process.wait_until_serving(output[0]);
  if (output[0] >= 0) ::close(output[0]);
  if (!serving) return std::unexpected(serving.error());
  return process;
}

std::expected<void, std::string> SimProcess::wait_until_serving(int output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string printed;
  for (;;) {
    if (output < 0 ? std::filesystem::exists(socket_path_) : printed.ends_with('\n')) break;
    int wait_status = 0;
    // This reaps the child, so its pid may be reused; clearing pid_ keeps stop() from signalling a
    // stranger.
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_status_ = status_of(wait_status);
      return std::unexpected("zelkor-sim exited with status " + std::to_string(exit_status_) + " before it served");
    }
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("zelkor-sim did not come up within 20 s");
    if (output < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    pollfd readable{output, POLLIN, 0};
    // The wait is short so that the loop soon looks again for an exited child and for the
    // deadline.
    if (::poll(&readable, 1, 2) > 0) {
      char buffer[256];
      const ssize_t got = ::read(output, buffer, sizeof buffer);
      if (got > 0) printed.append(buffer, static_cast<std::size_t>(got));
    }
  }
  if (output >= 0) address_ = printed.substr(0, printed.size() - 1);
  return {};
}

int SimProcess::stop() {
  if (pid_ > 0) {
    // Sent again every half second until it has ended: under ThreadSanitizer
    // a signal that comes just as the sim's main thread enters poll() is held
    // back until poll() returns, which nothing else would make it do.
    int wait_status = 0;
    for (int look = 0;; ++look) {
      if (look % 50 == 0) ::kill(pid_, SIGTERM);
      const pid_t ended = ::waitpid(pid_, &wait_status, WNOHANG);
      if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exit_status_ = status_of(wait_status);
    pid_ = -1;
  }
  return exit_status_;
}

}  // namespace zelkor_sim
