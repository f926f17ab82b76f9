// How fast text lowers through the generated case tables, against the ICU
// lowering they replaced (ASCII by a byte loop, anything else by ICU); the
// ratio of each pair is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "icu_lowercase.hpp"
#include "lowercase.hpp"
#include "median_reporter.hpp"

namespace vantrel {
namespace {

// The lowering before the case tables, as it was.
void icu_era_append_lower(std::string_view text, std::string& out) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
    return;
  }
  if (!icu_append_lower(text, out)) out.append(text);
}

using AppendLower = void (*)(std::string_view, std::string&);

struct Sample {
  std::string name;
  std::vector<std::string> texts;
};

// Cells as a report has them, and one text of the same cells.
std::vector<Sample> samples() {
  const std::vector<std::string_view> ascii = {"Write", "Read", "0x50", "0x1F 0x2A", "ACK", "NAK",
                                               "** Capture Stopped", "Timestamp (ps)", "12500000", "Data"};
  const std::vector<std::string_view> other = {"Übertragung wiederholt", "ΣΦΑΛΜΑ ΜΕΤΑΔΟΣΗΣ", "ОШИБКА ПЕРЕДАЧИ",
                                               "Ærøskøbing Ålesund",     "İSTANBUL",          "ÉCHEC À L'ENVOI",
                                               "ΚΑΝΆΛΙ Α",               "Größe",             "ĐIỆN ÁP"};
  std::vector<Sample> out;
  for (const auto& [kind, words] : {std::pair{"ascii", ascii}, std::pair{"non_ascii", other}}) {
    Sample cells{std::string(kind) + "_cells", {}};
    std::string text;
    for (std::size_t i = 0; i < 20000; ++i) {
      cells.texts.emplace_back(words[i % words.size()]);
      (text += words[(i * 7) % words.size()]) += ' ';
    }
    out.push_back(std::move(cells));
    out.push_back({std::string(kind) + "_text", {std::move(text)}});
  }
  return out;
}

void lower(benchmark::State& state, const Sample& sample, AppendLower append_lower) {
  std::string out;
  std::size_t bytes = 0;
  for (const std::string& text : sample.texts) bytes += text.size();
  for (auto _ : state) {
    for (const std::string& text : sample.texts) {
      out.clear();
      append_lower(text, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// How many times as fast as ICU each sample lowers.
void print_ratios(const std::map<std::string, double>& times) {
  for (const auto& [name, time] : times) {
    if (!name.starts_with("tables/")) continue;
    const auto icu = times.find("icu/" + name.substr(7));
    if (icu != times.end()) std::printf("%-16s tables %.2fx as fast as ICU\n", name.substr(7).c_str(), icu->second / time);
  }
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  static const std::vector<vantrel::Sample> all = vantrel::samples();
  for (const vantrel::Sample& sample : all) {
    benchmark::RegisterBenchmark(("icu/" + sample.name).c_str(), vantrel::lower, sample,
                                 &vantrel::icu_era_append_lower)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("tables/" + sample.name).c_str(), vantrel::lower, sample, &vantrel::append_lower)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vantrel::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  vantrel::print_ratios(reporter.times());
  benchmark::Shutdown();
  return 0;
}
