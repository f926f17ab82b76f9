// The simulated application's own floor: command round trips through libVantrel64.so, and
// how long a 200 000-row report export takes to be written.
#include "sim_process.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
std::int32_t viSelectAppType(std::int32_t type);
std::int32_t viOpenRM();
std::int32_t viCloseRM();
std::int32_t viWrite(const char* command);
std::int32_t viRead(char* buffer, std::int32_t size);
std::int32_t viErrCode();
std::int32_t viGetCommandResult();
}

namespace {

// Polls as the programs' session does: 64 yields, then sleeps from 250 us growing to 10 ms.
std::optional<std::string> command(const std::string& text) {
  if (viWrite(text.c_str()) == 0) return std::nullopt;
  std::int32_t result;
  auto delay = std::chrono::microseconds(250);
  for (int polls = 0; (result = viGetCommandResult()) == 3; ++polls) {
    if (polls < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(delay);
      delay = std::min(delay * 2, std::chrono::microseconds(10'000));
    }
  }
  if (result != 1) return result == 0 ? std::optional<std::string>("") : std::nullopt;
  std::vector<char> buffer(4096);
  const std::int32_t n = viRead(buffer.data(), static_cast<std::int32_t>(buffer.size()));
  return n > 0 ? std::optional<std::string>(std::string(buffer.data(), static_cast<std::size_t>(n))) : std::nullopt;
}

std::optional<zelkor_sim::SimProcess> connected_sim(benchmark::State& state) {
  auto sim = zelkor_sim::SimProcess::start();
  if (!sim) {
    state.SkipWithError(sim.error().c_str());
    return std::nullopt;
  }
  ::setenv("ZELKOR_SIM_SOCKET", sim->socket_path().c_str(), 1);
  if (viSelectAppType(0) == 0 || viOpenRM() == 0) {
    state.SkipWithError(("cannot connect: status " + std::to_string(viErrCode())).c_str());
    return std::nullopt;
  }
  return std::move(*sim);
}

void BM_IdnRoundTrip(benchmark::State& state) {
  auto sim = connected_sim(state);
  if (!sim) return;
  for (auto _ : state) {
    auto reply = command("*IDN?");
    if (!reply) state.SkipWithError("*IDN? failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  viCloseRM();
}
BENCHMARK(BM_IdnRoundTrip)->UseRealTime();

// From the SAVE command to the application reporting itself idle, the file complete.
void BM_Export200kRows(benchmark::State& state) {
  auto sim = connected_sim(state);
  if (!sim) return;
  const auto capture = sim->directory() / "big.zcap";
  std::ofstream(capture) << "zcap 1\ngenerate i2c transactions=199999 seed=1\n";
  if (!command("*FILE:LOAD \"" + capture.string() + "\"") || command("*LA:DECODEREPORT:ROWCOUNT?") != "200000") {
    state.SkipWithError("cannot load the generated capture");
    return;
  }
  const std::string save = "*LA:DECODEREPORT:SAVE \"" + (sim->directory() / "big.csv").string() + "\"";
  for (auto _ : state) {
    if (!command(save)) state.SkipWithError("SAVE failed");
    while (command("*STB?") != "1") std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  state.SetItemsProcessed(state.iterations() * 200000);
  viCloseRM();
}
BENCHMARK(BM_Export200kRows)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
