// The benchmarks' child processes (POSIX).
#include "processes.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

extern char** environ;

namespace bench {
namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

Finished run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>* env) {
  std::vector<std::string> texts = argv;
  std::vector<char*> args = pointers(texts);
  std::vector<std::string> env_texts = env ? *env : std::vector<std::string>();
  std::vector<char*> env_pointers = pointers(env_texts);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Finished finished;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env ? env_pointers.data() : environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return finished;
  int wait_status = 0;
  rusage usage{};
  ::wait4(pid, &wait_status, 0, &usage);
  finished.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  finished.status = status_of(wait_status);
  finished.peak_resident_kib = usage.ru_maxrss;
  return finished;
}

namespace {

bool write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The launching process: each request is a length, the count of arguments
// and the arguments then the environment, each ended by a NUL; each answer a
// Finished.
[[noreturn]] void launch(int requests, int answers) {
  for (;;) {
    std::uint64_t size = 0;
    if (!read_all(requests, &size, sizeof size)) ::_exit(0);
    std::string text(size, '\0');
    if (!read_all(requests, text.data(), size)) ::_exit(0);
    std::vector<std::string> argv, env;
    const std::size_t count = static_cast<unsigned char>(text[0]);
    for (std::size_t at = 1; at < text.size();) {
      const std::size_t end = text.find('\0', at);
      (argv.size() < count ? argv : env).push_back(text.substr(at, end - at));
      at = end + 1;
    }
    const Finished finished = run_to_end(argv, &env);
    if (!write_all(answers, &finished, sizeof finished)) ::_exit(0);
  }
}

}  // namespace

std::expected<Launcher, std::string> Launcher::start() {
  int requests[2];
  int answers[2];
  if (::pipe(requests) != 0 || ::pipe(answers) != 0) return std::unexpected(std::string("pipe failed"));
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(std::string("fork failed"));
  if (pid == 0) {
    ::close(requests[1]);
    ::close(answers[0]);
    launch(requests[0], answers[1]);
  }
  ::close(requests[0]);
  ::close(answers[1]);
  return Launcher(pid, requests[1], answers[0]);
}

Launcher::Launcher(Launcher&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      requests_(std::exchange(other.requests_, -1)),
      answers_(std::exchange(other.answers_, -1)) {}

Launcher::~Launcher() {
  if (requests_ >= 0) ::close(requests_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  if (answers_ >= 0) ::close(answers_);
}

Finished Launcher::run(const std::vector<std::string>& argv) {
  std::string text(1, static_cast<char>(argv.size()));
  for (const std::string& arg : argv) (text += arg) += '\0';
  for (char** variable = environ; *variable != nullptr; ++variable) (text += *variable) += '\0';
  const std::uint64_t size = text.size();
  Finished finished;
  if (!write_all(requests_, &size, sizeof size) || !write_all(requests_, text.data(), text.size()) ||
      !read_all(answers_, &finished, sizeof finished)) {
    return Finished{};
  }
  return finished;
}

ProgramRounds program_rounds(int argc, char** argv, int rounds, std::filesystem::path programs) {
  ProgramRounds out{rounds, std::move(programs)};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--programs") == 0 && i + 1 < argc) {
      out.programs = argv[++i];
    } else {
      out.rounds = std::atoi(argv[i]);
    }
  }
  return out;
}

std::optional<zelkor_sim::SimProcess> sim_for_programs(const std::vector<std::string>& arguments) {
  auto sim = zelkor_sim::SimProcess::start(arguments);
  if (!sim) {
    std::fprintf(stderr, "%s\n", sim.error().c_str());
    return std::nullopt;
  }
  ::setenv("ZELKOR_SIM_SOCKET", sim->socket_path().c_str(), 1);
  ::setenv("TMPDIR", sim->directory().c_str(), 1);
  return std::move(*sim);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::expected<McpProcess, std::string> McpProcess::start(const std::vector<std::string>& argv) {
  return spawn(argv, false);
}

std::expected<McpProcess, std::string> McpProcess::start_reading_errors(const std::vector<std::string>& argv) {
  return spawn(argv, true);
}

std::expected<McpProcess, std::string> McpProcess::spawn(const std::vector<std::string>& argv, bool errors) {
  // A server that ends early then fails the benchmark's next write, rather
  // than ending the benchmark before it stops the application it started.
  ::signal(SIGPIPE, SIG_IGN);
  int to_child[2];
  int from_child[2];
  int errors_from_child[2] = {-1, -1};
  // Kept from every later child, or a server started after this one would
  // hold this one's input open, and it would never see its end.
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0 ||
      (errors && ::pipe2(errors_from_child, O_CLOEXEC) != 0)) {
    return std::unexpected(std::string("pipe failed"));
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  if (errors) ::posix_spawn_file_actions_adddup2(&actions, errors_from_child[1], 2);
  std::vector<std::string> texts = argv;
  std::vector<char*> args = pointers(texts);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (errors) ::close(errors_from_child[1]);
  if (spawned != 0) return std::unexpected("cannot start " + argv[0]);
  return McpProcess(pid, to_child[1], from_child[0], errors_from_child[0]);
}

McpProcess::McpProcess(McpProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      buffer_(std::move(other.buffer_)) {}

McpProcess::~McpProcess() {
  if (in_ >= 0) ::close(in_);
  // A server that does not end with its input (one serving HTTP) is told to.
  if (pid_ > 0 && err_ >= 0) ::kill(pid_, SIGTERM);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

std::optional<std::string> McpProcess::error_line(const std::string& prefix) {
  std::string line;
  for (char c; ::read(err_, &c, 1) == 1;) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    line.clear();
  }
  return std::nullopt;
}

double McpProcess::cpu_micros() const {
  // The first field of each thread's schedstat: its time on a processor, in
  // ns, finer than the clock ticks of /proc/PID/stat.
  double nanos = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double on_cpu = 0;
    if (schedstat >> on_cpu) nanos += on_cpu;
  }
  return nanos / 1000;
}

bool McpProcess::send(const std::string& line) {
  const std::string text = line + "\n";
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> McpProcess::receive() {
  for (;;) {
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    char chunk[65536];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool McpProcess::initialise() {
  send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  if (!receive()) return false;
  return send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

double McpProcess::status_kib(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + field.size(), nullptr);
  }
  return 0;
}

std::string request(unsigned long long id, const std::string& method, const std::string& params) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
}

std::vector<int> allowed_processors() {
  std::vector<int> cpus;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  return cpus;
}

bool pin_process(pid_t pid, const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  std::error_code error;
  bool pinned = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const pid_t thread = std::atoi(task.path().filename().c_str());
    if (::sched_setaffinity(thread, sizeof set, &set) != 0) return false;
    pinned = true;
  }
  return pinned && !error;
}

BusyProcessors::BusyProcessors(const std::vector<int>& cpus) {
  const pid_t benchmark = ::getpid();
  for (const int cpu : cpus) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Ends with the benchmark, however that ends, even before this.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != benchmark) ::_exit(0);
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      ::sched_setaffinity(0, sizeof one, &one);
      ::setpriority(PRIO_PROCESS, 0, 19);
      // Read as volatile: a loop without side effects may be assumed to end.
      volatile bool stopped = false;
      while (!stopped) {
      }
    }
    if (pid > 0) pids_.push_back(pid);
  }
}

BusyProcessors::~BusyProcessors() {
  for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
  for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
}

}  // namespace bench
