// vantrel-mcp's round trips through its real standard input and output, as a
// client sees them: ping (the protocol alone) and list_devices (one command to
// the simulated application), 10 000 calls each back to back, and 10 000 with
// 100 in flight; the median, the 99th percentile and the server's resident
// memory idle and after. Then a flood of 200 000 calls sent behind one slow
// command: the server's peak memory while they wait. With 100 in flight, also
// the server's threads while they run and its processor time a call. (The
// server's own time per call, against its floors, is bench_startup's.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "processes.hpp"
#include "sim_process.hpp"

namespace {

using bench::McpProcess;
using bench::request;

constexpr const char* list_devices = R"({"name":"list_devices","arguments":{}})";

/// A server on a fresh simulated application, past the initialisation exchange.
std::expected<std::pair<zelkor_sim::SimProcess, McpProcess>, std::string> started(
    const std::vector<std::string>& sim_arguments = {}) {
  auto sim = zelkor_sim::SimProcess::start(sim_arguments);
  if (!sim) return std::unexpected(sim.error());
  ::setenv("ZELKOR_SIM_SOCKET", sim->socket_path().c_str(), 1);
  auto mcp = McpProcess::start({VANTREL_MCP_PATH});
  if (!mcp) return std::unexpected(mcp.error());
  if (!mcp->initialise()) return std::unexpected(std::string("no answer to initialize"));
  return std::pair(std::move(*sim), std::move(*mcp));
}

/// The request id of a response, which this benchmark numbers from 1.
std::uint64_t response_id(const std::string& reply) {
  const auto at = reply.find(R"("id":)");
  return at == std::string::npos ? 0 : std::strtoull(reply.c_str() + at + 5, nullptr, 10);
}

void latency_counters(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void round_trips(benchmark::State& state, const std::string& method, const std::string& params) {
  auto server = started();
  if (!server) return state.SkipWithError(server.error().c_str());
  auto& mcp = server->second;
  state.counters["rss_idle_KiB"] = mcp.resident_kib();

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  std::uint64_t id = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    mcp.send(request(++id, method, params));
    const auto reply = mcp.receive();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!reply || reply->find(R"("result")") == std::string::npos) {
      return state.SkipWithError(("no result: " + reply.value_or("(end of output)")).c_str());
    }
  }
  latency_counters(state, std::move(micros));
  state.counters["rss_after_KiB"] = mcp.resident_kib();
}

/// `state.range(0)` calls in flight at any time: one more is sent as each
/// answer arrives. Latency is from a call's sending to its answer.
void in_flight(benchmark::State& state, const std::string& method, const std::string& params) {
  auto server = started();
  if (!server) return state.SkipWithError(server.error().c_str());
  auto& mcp = server->second;
  state.counters["rss_idle_KiB"] = mcp.resident_kib();

  const auto window = static_cast<std::uint64_t>(state.range(0));
  const auto calls = static_cast<std::uint64_t>(state.max_iterations);
  std::vector<std::chrono::steady_clock::time_point> sent(calls + 1);
  std::vector<double> micros;
  micros.reserve(calls);
  std::uint64_t next = 1;
  double most_threads = 0;
  const double cpu_before = mcp.cpu_micros();
  const auto send_next = [&] {
    sent[next] = std::chrono::steady_clock::now();
    mcp.send(request(next, method, params));
    ++next;
  };
  for (auto _ : state) {
    if (next == 1) {
      while (next <= std::min(window, calls)) send_next();
    }
    const auto reply = mcp.receive();
    const auto id = reply ? response_id(*reply) : 0;
    if (id == 0 || id >= next || reply->find(R"("result")") == std::string::npos) {
      return state.SkipWithError(("no result: " + reply.value_or("(end of output)")).c_str());
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent[id]).count());
    if (next <= calls) send_next();
    if (id % 1000 == 0) most_threads = std::max(most_threads, mcp.threads());
  }
  state.counters["cpu_us_per_call"] = (mcp.cpu_micros() - cpu_before) / static_cast<double>(calls);
  state.counters["threads"] = most_threads;
  latency_counters(state, std::move(micros));
  state.counters["rss_after_KiB"] = mcp.resident_kib();
}

/// `state.range(0)` calls sent at once, the first of them meeting a command
/// that takes 5 s longer: the server's peak memory meanwhile, and how many
/// were answered busy rather than queued.
void flood(benchmark::State& state, const std::string& method, const std::string& params) {
  auto server = started({"--fault", "SLOW 5000"});
  if (!server) return state.SkipWithError(server.error().c_str());
  auto& mcp = server->second;
  state.counters["rss_idle_KiB"] = mcp.resident_kib();
  const auto calls = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    std::uint64_t busy = 0;
    std::uint64_t answered = 0;
    // Answers are read beside the sending, so the server never waits to write one.
    std::thread reader([&] {
      while (answered < calls) {
        const auto reply = mcp.receive();
        if (!reply) return;
        ++answered;
        if (reply->find(R"("kind":"busy")") != std::string::npos) ++busy;
      }
    });
    for (std::uint64_t id = 1; id <= calls; ++id) mcp.send(request(id, method, params));
    state.counters["rss_queued_KiB"] = mcp.resident_kib();
    reader.join();
    state.counters["rss_peak_KiB"] = mcp.peak_resident_kib();
    state.counters["busy"] = static_cast<double>(busy);
    if (answered != calls) state.SkipWithError("the server stopped answering");
  }
}

BENCHMARK_CAPTURE(round_trips, ping, "ping", "{}")->Iterations(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(round_trips, list_devices, "tools/call", list_devices)
    ->Iterations(10'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(in_flight, ping, "ping", "{}")->Arg(100)->Iterations(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(in_flight, list_devices, "tools/call", list_devices)
    ->Arg(100)
    ->Iterations(10'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(flood, list_devices, "tools/call", list_devices)
    ->Arg(200'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
