// vantrel-mcp's round trips through its real standard input and output, as a
// client sees them: ping (the protocol alone, the floor) and list_devices
// (one command to the simulated application), 10 000 calls each, with the
// median, the 99th percentile and the server's resident memory idle and after.
#include "sim_process.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

/// vantrel-mcp as a child process with its standard input and output on pipes.
class McpProcess {
 public:
  static std::expected<McpProcess, std::string> start(const std::string& socket) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return std::unexpected(std::string("pipe failed"));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, to_child[1]);
    ::posix_spawn_file_actions_addclose(&actions, from_child[0]);
    ::setenv("ZELKOR_SIM_SOCKET", socket.c_str(), 1);
    char program[] = VANTREL_MCP_PATH;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    if (spawned != 0) return std::unexpected(std::string("cannot start " VANTREL_MCP_PATH));
    return McpProcess(pid, to_child[1], from_child[0]);
  }

  McpProcess(McpProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), in_(std::exchange(other.in_, -1)), out_(std::exchange(other.out_, -1)) {}
  McpProcess(const McpProcess&) = delete;
  McpProcess& operator=(const McpProcess&) = delete;
  McpProcess& operator=(McpProcess&&) = delete;

  /// Closes the server's input, which ends it, and waits for it.
  ~McpProcess() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    if (out_ >= 0) ::close(out_);
  }

  bool send(const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::optional<std::string> receive() {
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  /// VmRSS of the server, in KiB.
  double resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
    }
    return 0;
  }

 private:
  McpProcess(pid_t pid, int in, int out) : pid_(pid), in_(in), out_(out) {}

  pid_t pid_;
  int in_;
  int out_;
  std::string buffer_;
};

void round_trips(benchmark::State& state, const std::string& method, const std::string& params) {
  auto sim = zelkor_sim::SimProcess::start();
  if (!sim) return state.SkipWithError(sim.error().c_str());
  auto mcp = McpProcess::start(sim->socket_path().string());
  if (!mcp) return state.SkipWithError(mcp.error().c_str());
  mcp->send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  mcp->receive();
  mcp->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  state.counters["rss_idle_KiB"] = mcp->resident_kib();

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  std::uint64_t id = 0;
  for (auto _ : state) {
    const std::string request =
        R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
    const auto start = std::chrono::steady_clock::now();
    mcp->send(request);
    const auto reply = mcp->receive();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!reply || reply->find(R"("result")") == std::string::npos) {
      return state.SkipWithError(("no result: " + reply.value_or("(end of output)")).c_str());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["rss_after_KiB"] = mcp->resident_kib();
}

BENCHMARK_CAPTURE(round_trips, ping, "ping", "{}")->Iterations(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(round_trips, list_devices, "tools/call", R"({"name":"list_devices","arguments":{}})")
    ->Iterations(10'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
