// How fast a 200 000-row report export parses and filters, against the floor
// of a bare line scan over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "report.hpp"

namespace vantrel {
namespace {

constexpr std::size_t report_rows = 200000;

// An export shaped like a decoded I2C report: six cells a row, every 1000th
// row an annotation, a few cells with non-ASCII text, CR LF line ends.
const std::string& sample_export() {
  static const std::string text = [] {
    std::string out = "Timestamp (ps),Type,Address,Data,Status,Note,\r\n";
    for (std::size_t i = 0; i < report_rows; ++i) {
      auto cell = [&](const std::string& t) { out += "=\"" + t + "\""; };
      if (i % 1000 == 999) {
        cell("");
        out += ",";
        cell("** Capture Stopped");
      } else {
        cell(std::to_string(i * 12500));
        out += ",";
        cell(i % 3 == 0 ? "Write" : "Read");
        out += ",";
        cell("0x" + std::to_string(0x50 + i % 8));
        out += ",";
        cell("0x" + std::to_string(i % 256) + " 0x" + std::to_string((i * 7) % 256));
        out += ",";
        cell(i % 50 == 0 ? "NAK" : "ACK");
        out += ",";
        cell(i % 100 == 0 ? "Übertragung wiederholt" : "");
      }
      out += "\r\n";
    }
    return out;
  }();
  return text;
}

void set_counters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample_export().size()));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * report_rows), benchmark::Counter::kIsRate);
}

// The floor: find every line and look at its first byte.
void BM_LineScan(benchmark::State& state) {
  const std::string& text = sample_export();
  for (auto _ : state) {
    std::size_t lines = 0, cells = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (lf == nullptr) lf = end;
      cells += (*p == '=');
      ++lines;
      p = lf + 1;
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(cells);
  }
  set_counters(state);
}

// The text is handed over as the query hands over what it read.
void BM_ParseExport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = sample_export();
    state.ResumeTiming();
    Report report = parse_export(std::move(text));
    benchmark::DoNotOptimize(report);
  }
  set_counters(state);
}

void filter(benchmark::State& state, const char* needle, std::optional<std::size_t> column) {
  const Report parsed = parse_export(sample_export());
  for (auto _ : state) {
    Report kept = parsed.filter_contains(needle, column);
    benchmark::DoNotOptimize(kept);
  }
  set_counters(state);
}

void BM_FilterAnyColumnAscii(benchmark::State& state) { filter(state, "nak", std::nullopt); }
void BM_FilterOneColumnAscii(benchmark::State& state) { filter(state, "WRITE", 1); }
void BM_FilterAnyColumnNonAscii(benchmark::State& state) { filter(state, "ÜBER", std::nullopt); }

BENCHMARK(BM_LineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAnyColumnAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterOneColumnAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAnyColumnNonAscii)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel
