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

#include "client_command.hpp"

namespace {

using bench::client_command;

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
    auto reply = client_command("*IDN?");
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
  if (!client_command("*FILE:LOAD \"" + capture.string() + "\"") || client_command("*LA:DECODEREPORT:ROWCOUNT?") != "200000") {
    state.SkipWithError("cannot load the generated capture");
    return;
  }
  const std::string save = "*LA:DECODEREPORT:SAVE \"" + (sim->directory() / "big.csv").string() + "\"";
  for (auto _ : state) {
    if (!client_command(save)) state.SkipWithError("SAVE failed");
    while (client_command("*STB?") != "1") std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  state.SetItemsProcessed(state.iterations() * 200000);
  viCloseRM();
}
BENCHMARK(BM_Export200kRows)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
