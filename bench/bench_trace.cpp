// What the command trace costs when it is on: `vantrel transactions` with a
// filter over a 200 000-row report of the simulated application, run as a
// fresh process with `--trace FILE` and without, in alternating rounds; the
// medians and their ratio, and what one run writes to the trace.
//   bench_trace [rounds] [--programs DIR]   (DIR: where vantrel is; default this build's)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "processes.hpp"
#include "sim_process.hpp"

int main(int argc, char** argv) {
  auto launcher = bench::Launcher::start();
  if (!launcher) {
    std::fprintf(stderr, "%s\n", launcher.error().c_str());
    return 1;
  }
  const auto [rounds, programs] =
      bench::program_rounds(argc, argv, 9, std::filesystem::path(VANTREL_CLI_PATH).parent_path());
  auto sim = bench::sim_for_programs();
  if (!sim) return 1;
  ::unsetenv("VANTREL_TRACE");
  const std::string vantrel = (programs / "vantrel").string();
  const auto capture = sim->directory() / "i2c-200000.zcap";
  std::ofstream(capture) << "zcap 1\ngenerate i2c transactions=199999 seed=1\n";
  if (launcher->run({vantrel, "--timeout", "120", "open", capture.string()}).status != 0) {
    std::fprintf(stderr, "cannot open %s\n", capture.c_str());
    return 1;
  }
  const std::filesystem::path trace = sim->directory() / "trace.jsonl";
  const std::vector<std::string> plain{vantrel, "--timeout", "120", "transactions", "--filter", "Address=50h",
                                       "--limit", "100"};
  std::vector<std::string> traced = plain;
  traced.insert(traced.end(), {"--trace", trace.string()});

  std::vector<double> plain_ms, traced_ms;
  std::uintmax_t trace_bytes = 0;
  for (int round = -1; round < rounds; ++round) {
    std::filesystem::remove(trace);
    const bench::Finished without = launcher->run(plain);
    const bench::Finished with = launcher->run(traced);
    if (without.status != 0 || with.status != 0) {
      std::fprintf(stderr, "a query failed: exit status %d without the trace, %d with it\n", without.status,
                   with.status);
      return 1;
    }
    trace_bytes = std::filesystem::file_size(trace);
    if (round < 0) continue;  // the warm-up
    plain_ms.push_back(without.milliseconds);
    traced_ms.push_back(with.milliseconds);
  }
  std::size_t trace_lines = 0;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) ++trace_lines;
  const double off = bench::median(plain_ms), on = bench::median(traced_ms);
  std::printf("vantrel transactions over 200000 rows: with --trace %8.2f ms / without %8.2f ms = %5.3fx "
              "(%d rounds; the trace of one run: %zu lines, %ju bytes)\n",
              on, off, on / off, rounds, trace_lines, trace_bytes);
  return 0;
}
