// What a large simulated capture costs: generating 250 000 transactions, an edge search across
// it, and drawing the whole of it; the floor is a bare pass over the same edges.
#include <benchmark/benchmark.h>

#include <numeric>

#include "generator.hpp"
#include "render.hpp"
#include "waveform.hpp"

namespace zelkor_sim {
namespace {

constexpr std::uint64_t rows = 250'000;

Protocol protocol_of(const benchmark::State& state) { return static_cast<Protocol>(state.range(0)); }

void Generate(benchmark::State& state) {
  for (auto _ : state) {
    const Capture capture = generate_capture({protocol_of(state), rows, 1});
    benchmark::DoNotOptimize(capture.report.rows.size());
  }
}
BENCHMARK(Generate)
    ->ArgName("protocol")
    ->Arg(static_cast<int>(Protocol::I2c))
    ->Arg(static_cast<int>(Protocol::Spi))
    ->Arg(static_cast<int>(Protocol::Uart))
    ->Arg(static_cast<int>(Protocol::Exerciser))
    ->Unit(benchmark::kMillisecond);

const Capture& big_i2c() {
  static const Capture capture = generate_capture({Protocol::I2c, rows, 1});
  return capture;
}

void SumEdges(benchmark::State& state) {
  const auto& edges = big_i2c().signals[0].edges;
  for (auto _ : state) benchmark::DoNotOptimize(std::accumulate(edges.begin(), edges.end(), Picoseconds{0}));
  state.counters["edges"] = static_cast<double>(edges.size());
}
BENCHMARK(SumEdges)->Unit(benchmark::kMillisecond);

// The value search walks the I2C label from the start to a byte that never occurs.
void ValueSearchToTheEnd(benchmark::State& state) {
  const Capture& capture = big_i2c();
  for (auto _ : state) {
    WaveformState waveform;
    (void)handle_waveform_command(waveform, capture, "*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"I2C\" \"nothing\"");
    benchmark::DoNotOptimize(
        handle_waveform_command(waveform, capture, "*LA:CURSOR:SEARCH:START RIGHT CursorY SINGLE NOHIGHLIGHT"));
  }
}
BENCHMARK(ValueSearchToTheEnd)->Unit(benchmark::kMillisecond);

void RenderWholeCapture(benchmark::State& state) {
  const Capture& capture = big_i2c();
  for (auto _ : state)
    benchmark::DoNotOptimize(render_waveform(capture, whole_capture(capture), std::nullopt, ImageFormat::Png));
}
BENCHMARK(RenderWholeCapture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelkor_sim
