// How fast the session turns a command around when the library answers at
// once, and what the yield-only polling phase costs when it does not; and the
// same command with every group of its library calls recorded in a command
// trace, against the untraced one.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "command_trace.hpp"

#include "clock.hpp"
#include "session.hpp"

namespace vantrel {
namespace {

// A library whose every command finishes after `running_polls` polls with a
// short reply.
struct InstantVisa {
  std::uint32_t running_polls = 0;
  std::uint32_t left = 0;

  std::int32_t select_app_type(std::int32_t) { return 1; }
  std::int32_t open_rm() { return 1; }
  std::int32_t close_rm() { return 1; }
  std::int32_t write(const char*) {
    left = running_polls;
    return 1;
  }
  std::int32_t get_command_result() {
    if (left > 0) {
      --left;
      return 3;
    }
    return 1;
  }
  std::int32_t read(std::span<char> buffer) {
    static constexpr char reply[] = "Zelkor,LA-Sim,SIM0001,1.0";
    std::memcpy(buffer.data(), reply, sizeof reply - 1);
    return sizeof reply - 1;
  }
  std::int32_t err_code() { return 0; }
};

void run(benchmark::State& state, std::uint32_t running_polls, CommandTrace* trace = nullptr) {
  auto session = Session<InstantVisa, SystemClock>::open_with(InstantVisa{running_polls}, SystemClock(), 0,
                                                              SessionConfig{}, trace);
  for (auto _ : state) {
    auto reply = session->command("*IDN?");
    benchmark::DoNotOptimize(reply);
  }
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CommandCompletesAtOnce(benchmark::State& state) { run(state, 0); }
// The whole spin phase: 64 yields, no sleep yet.
void BM_CommandAfterSpinPhase(benchmark::State& state) { run(state, 64); }

// Each command's three records (write, poll, read) appended to a file, which
// is removed again; its limit is raised past what the runs write.
void BM_CommandCompletesAtOnceTraced(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("bench_session-" + std::to_string(::getpid()) + ".jsonl");
  auto trace = CommandTrace::open(path, {}, std::uint64_t{1} << 40);
  if (!trace) {
    state.SkipWithError(trace.error().c_str());
    return;
  }
  run(state, 0, &*trace);
  if (trace->stopped()) state.SkipWithError("the trace reached its limit");
  std::filesystem::remove(path);
}

BENCHMARK(BM_CommandCompletesAtOnce);
BENCHMARK(BM_CommandAfterSpinPhase);
BENCHMARK(BM_CommandCompletesAtOnceTraced);

}  // namespace
}  // namespace vantrel
