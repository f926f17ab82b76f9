// The analysis tools end to end, each against its floor: measure_intervals
// and compare_with_baseline through vantrel-mcp's tools/call over a generated
// UART capture of 1 000 000 report rows, each as a ratio to
// query_transactions with a filter over the same report in the same run (the
// whole report exported and read once; compare reads the baseline beside
// it). Each tool has a server process of its own, so that the peak resident
// memory of each is its own, and so is its processor time: the application
// writes the export for most of a call's time, which the server's reading
// overlaps, so that time shows what the tool itself costs. Rounds alternate;
// medians and ratios are printed.
//   bench_analysis [rounds] [--programs DIR]   (DIR: where vantrel-mcp is; default this build's)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "processes.hpp"
#include "sim_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned long long report_rows = 1'000'000;

struct Tool {
  const char* name;
  std::string arguments;  // the tools/call params
  const char* answered;   // a property every answer holds
};

// The processor time `pid` has used, user and system, in milliseconds.
double processor_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name in parentheses, which may hold blanks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One tools/call of `tool`; its time in milliseconds, or none when it failed.
std::optional<double> call(bench::McpProcess& mcp, const Tool& tool, unsigned long long id) {
  const auto start = Clock::now();
  if (!mcp.send(bench::request(id, "tools/call", tool.arguments))) return std::nullopt;
  const auto reply = mcp.receive();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!reply || reply->find(tool.answered) == std::string::npos || reply->find(R"("error")") != std::string::npos) {
    std::fprintf(stderr, "%s failed: %s\n", tool.name, reply ? reply->substr(0, 400).c_str() : "no answer");
    return std::nullopt;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const auto [rounds, programs] =
      bench::program_rounds(argc, argv, 5, std::filesystem::path(VANTREL_MCP_PATH).parent_path());
  auto sim = bench::sim_for_programs();
  if (!sim) return 1;
  const auto capture = sim->directory() / "uart.zcap";
  const auto baseline = sim->directory() / "baseline.csv";
  std::ofstream(capture) << "zcap 1\ngenerate uart transactions=" << report_rows - 1 << " seed=1\n";

  const std::vector<Tool> tools = {
      {"query_transactions",
       R"({"name":"query_transactions","arguments":{"filters":[{"column":"Data","contains":"41h"}],"limit":100}})",
       R"("total_matched")"},
      {"measure_intervals", R"({"name":"measure_intervals","arguments":{"from":[],"transactions_only":true}})",
       R"("intervals")"},
      {"compare_with_baseline",
       R"({"name":"compare_with_baseline","arguments":{"baseline":")" + baseline.string() +
           R"(","group_by":["Data"]}})",
       R"("verdict":"same")"},
  };
  std::vector<bench::McpProcess> servers;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    auto mcp = bench::McpProcess::start({(programs / "vantrel-mcp").string(), "--timeout", "300"});
    if (!mcp || !mcp->initialise()) {
      std::fprintf(stderr, "cannot start vantrel-mcp\n");
      return 1;
    }
    servers.push_back(std::move(*mcp));
  }
  unsigned long long id = 100;
  const std::string open = R"({"name":"open_capture","arguments":{"path":")" + capture.string() + R"("}})";
  const std::string save = R"({"name":"export_report","arguments":{"path":")" + baseline.string() + R"("}})";
  const std::string wait = R"({"name":"wait_for_capture","arguments":{"timeout_seconds":300}})";
  for (const std::string& params : {open, save, wait}) {
    servers[0].send(bench::request(++id, "tools/call", params));
    const auto reply = servers[0].receive();
    if (!reply || reply->find(R"("error")") != std::string::npos) {
      std::fprintf(stderr, "cannot set up: %s\n", reply ? reply->c_str() : "no answer");
      return 1;
    }
  }
  const double export_bytes = static_cast<double>(std::filesystem::file_size(baseline));

  std::vector<std::vector<double>> ms(tools.size());
  std::vector<double> processor(tools.size());
  for (int round = -1; round < rounds; ++round) {
    for (std::size_t i = 0; i < tools.size(); ++i) {
      const double before = processor_ms(servers[i].pid());
      const auto took = call(servers[i], tools[i], ++id);
      if (!took) return 1;
      if (round < 0) continue;  // the warm-up
      ms[i].push_back(*took);
      processor[i] += processor_ms(servers[i].pid()) - before;
    }
  }
  const double query = bench::median(ms[0]);
  std::printf("%llu rows (a %.1f MB export), medians of %d rounds:\n", report_rows, export_bytes / 1e6, rounds);
  const char* goals[] = {"", "goal 1.5x", "goal 2.5x"};
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const double median = bench::median(ms[i]);
    const double peak_mb = servers[i].peak_resident_kib() * 1024.0 / 1e6;
    std::printf(
        "  %-22s %7.1f ms = %5.3fx the filtered query %-9s processor %6.1f ms a call = %5.3fx   "
        "peak resident %5.1f MB = %4.2fx the export\n",
        tools[i].name, median, median / query, goals[i], processor[i] / rounds, processor[i] / processor[0], peak_mb,
        peak_mb * 1e6 / export_bytes);
  }
  return 0;
}
