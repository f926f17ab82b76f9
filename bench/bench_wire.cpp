// Reading one message line: the server's JSON reader against nlohmann's
// parser it stands in for, and what the nesting scan adds; on a typical tool
// call, on the shortest one (list_devices), and on a line near the size limit
// that is mostly one long string.
#include <benchmark/benchmark.h>

#include <string>

#include "json_nesting.hpp"
#include "json_reader.hpp"
#include "json_value.hpp"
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

const std::string& long_string() {
  static const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" +
                                  std::string(max_message_bytes - 100, 'x') + R"("}})";
  return line;
}

void parse(benchmark::State& state, const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(line));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void read(benchmark::State& state, const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(read_json(line));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void scan(benchmark::State& state, const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(nests_deeper_than(line, max_nesting_depth));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_ParseToolCall(benchmark::State& state) { parse(state, tool_call()); }
void BM_ReadToolCall(benchmark::State& state) { read(state, tool_call()); }
void BM_ScanToolCall(benchmark::State& state) { scan(state, tool_call()); }
void BM_ParseShortCall(benchmark::State& state) { parse(state, short_call()); }
void BM_ReadShortCall(benchmark::State& state) { read(state, short_call()); }
void BM_ParseLongString(benchmark::State& state) { parse(state, long_string()); }
void BM_ReadLongString(benchmark::State& state) { read(state, long_string()); }
void BM_ScanLongString(benchmark::State& state) { scan(state, long_string()); }

BENCHMARK(BM_ParseToolCall);
BENCHMARK(BM_ReadToolCall);
BENCHMARK(BM_ScanToolCall);
BENCHMARK(BM_ParseShortCall);
BENCHMARK(BM_ReadShortCall);
BENCHMARK(BM_ParseLongString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLongString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanLongString)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantrel
