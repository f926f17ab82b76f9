// Reading one message line: the server's JSON reader against nlohmann's
// parser it stands in for, and what the nesting scan adds; on a typical tool
// call, on the shortest one (list_devices), and on lines near the size limit
// of every shape: one long string, the floor, and beside it many keys, many
// small values, numbers of every form, and a fault at the end. How many
// times the floor each shape takes is printed at the end, and how many times
// a copy of the value it reads, which costs what the value type itself does
// (nlohmann's: an allocation for each string, array and object).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "json_nesting.hpp"
#include "json_reader.hpp"
#include "json_value.hpp"
#include "median_reporter.hpp"
#include "server.hpp"

namespace vantrel {
namespace {

const std::string& tool_call() {
  static const std::string line =
      R"j({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"export_waveform_image","arguments":)j"
      R"j({"path":"D:/a.png","time_per_div":"3us","find":[{"edge":{"label":"SCL(0)","slope":"rising","nth":3}},)j"
      R"j({"time":"-20ns"}]},"_meta":{"progressToken":7}}})j";
  return line;
}

const std::string& short_call() {
  static const std::string line =
      R"({"jsonrpc":"2.0","id":12345,"method":"tools/call","params":{"name":"list_devices","arguments":{}}})";
  return line;
}

/// A ping whose params are `open`, then `item` again and again (the last
/// without its comma) as near the size limit as it goes, then `close`.
std::string ping_of(std::string_view open, std::string_view item, std::string_view close) {
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)";
  std::string line = head + std::string(open);
  while (line.size() + item.size() + close.size() + 1 < max_message_bytes) line += item;
  if (line.back() == ',') line.pop_back();
  return line + std::string(close) + "}";
}

/// A ping whose params are an object of as many keys as fit the size limit,
/// each a number of its own in five hexadecimal digits, then `close`.
std::string many_keys(std::string_view close) {
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{)";
  std::string line = head;
  char key[16];
  for (unsigned i = 0; line.size() + 10 + close.size() + 1 < max_message_bytes; ++i) {
    std::snprintf(key, sizeof key, "\"%05x\":0,", i);
    line += key;
  }
  line.pop_back();
  return line + std::string(close);
}

struct Shape {
  std::string name;
  std::string line;
};

const std::vector<Shape>& large_lines() {
  static const std::vector<Shape> shapes = {
      {"long_string", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" +
                          std::string(max_message_bytes - 100, 'x') + R"("}})"},
      {"many_keys", many_keys("}}")},
      {"small_integers", ping_of(R"({"a":[)", "0,", "]}")},
      {"empty_objects", ping_of(R"({"a":[)", "{},", "]}")},
      {"short_strings", ping_of(R"({"a":[)", R"("",)", "]}")},
      {"fractions", ping_of(R"({"a":[)", "-1.25e-3,", "]}")},
      {"long_integers", ping_of(R"({"a":[)", "-1234567890123456789,18446744073709551616,", "]}")},
      {"fault_at_the_end", many_keys("}")},
  };
  return shapes;
}

void time_parse(benchmark::State& state, const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(line));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void time_read(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(read_json(line));
    } catch (const Json::exception&) {
      // A line with a fault is timed to its refusal.
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

// What the value read costs of itself: a copy of it made and destroyed, which
// allocates as much as reading it, with none of the reading.
void time_copy(benchmark::State& state, const std::string& line) {
  const Json value = read_json(line);
  for (auto _ : state) {
    Json copy = value;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void time_scan(benchmark::State& state, const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(nests_deeper_than(line, max_nesting_depth));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

// How many times the long string's time each large line takes to read, and
// how many times a copy of its value; then the worst of them.
void print_ratios(const std::map<std::string, double>& times) {
  const auto floor = times.find("read/long_string");
  if (floor == times.end()) return;
  const Shape* worst = nullptr;
  double worst_time = 0;
  for (const Shape& shape : large_lines()) {
    const auto time = times.find("read/" + shape.name);
    if (time == times.end()) continue;
    std::printf("%-18s %6.2fx the long string", shape.name.c_str(), time->second / floor->second);
    if (const auto copy = times.find("copy/" + shape.name); copy != times.end()) {
      std::printf(", %5.2fx a copy of its value", time->second / copy->second);
    }
    std::printf("\n");
    if (time->second > worst_time) {
      worst = &shape;
      worst_time = time->second;
    }
  }
  std::printf("the worst: %s, %.2fx the long string\n", worst->name.c_str(), worst_time / floor->second);
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  using namespace vantrel;
  benchmark::RegisterBenchmark("parse/tool_call", time_parse, tool_call());
  benchmark::RegisterBenchmark("read/tool_call", time_read, tool_call());
  benchmark::RegisterBenchmark("scan/tool_call", time_scan, tool_call());
  benchmark::RegisterBenchmark("parse/short_call", time_parse, short_call());
  benchmark::RegisterBenchmark("read/short_call", time_read, short_call());
  const Shape& floor = large_lines().front();
  benchmark::RegisterBenchmark("parse/long_string", time_parse, floor.line)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scan/long_string", time_scan, floor.line)->Unit(benchmark::kMicrosecond);
  for (const Shape& shape : large_lines()) {
    benchmark::RegisterBenchmark(("read/" + shape.name).c_str(), time_read, shape.line)->Unit(benchmark::kMicrosecond);
    if (shape.name != "fault_at_the_end") {
      benchmark::RegisterBenchmark(("copy/" + shape.name).c_str(), time_copy, shape.line)->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter.times());
  benchmark::Shutdown();
  return 0;
}
