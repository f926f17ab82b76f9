// A filtered transaction query end to end, through the simulated application
// holding a generated I2C capture of 10 000, 200 000 and 1 000 000 report
// rows, against its floor: the application told to save the report, `*STB?`
// polled every 100 us until it has written it, the file read once and parsed
// once. `vantrel transactions` runs as a fresh process against a floor run as
// a fresh process (this program, connecting as vantrel does); vantrel-mcp's
// tools/call round trip against the floor in a process already connected.
// Then the peak resident memory: of one vantrel query, and of vantrel-mcp over
// 100 queries in a row and 3 at once, against the export's size. Rounds
// alternate; medians and ratios are printed.
//   bench_query [rounds] [--programs DIR]   (DIR: where vantrel and vantrel-mcp are; default this build's)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapter.hpp"
#include "adapter_definitions.hpp"
#include "clock.hpp"
#include "processes.hpp"
#include "report.hpp"
#include "sim_process.hpp"
#include "visa.hpp"

namespace {

using Adapter = vantrel::VantrelAdapter<vantrel::DynVisa, vantrel::SystemClock>;
using Clock = std::chrono::steady_clock;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<Adapter> connect() {
  auto visa = vantrel::DynVisa::load(VANTREL_SIM_LIBRARY_PATH);
  if (!visa) return std::nullopt;
  vantrel::SessionConfig config;
  config.command_timeout = std::chrono::seconds(120);
  auto session = vantrel::Session<vantrel::DynVisa, vantrel::SystemClock>::open_with(std::move(*visa),
                                                                                    vantrel::SystemClock(), 0, config);
  if (!session) return std::nullopt;
  return Adapter(std::move(*session));
}

// The one parse of the floor: every line split and every row's cells found.
std::size_t parse_once(const std::string& text) {
  struct Count {
    std::size_t cells = 0;
    void header(const std::vector<std::string>&) {}
    void row(vantrel::Row row) { cells += row.size(); }
  } count;
  vantrel::ExportReader reader;
  const std::size_t used = reader.read_lines(text, count);
  if (used < text.size()) reader.read_last_line(std::string_view(text).substr(used), count);
  return count.cells;
}

// The floor: save, poll *STB? every 100 us until the file is written, read
// it once, parse it once. The number of cells, 0 on failure.
std::size_t floor_query(Adapter& adapter, const std::filesystem::path& file) {
  if (!adapter.raw("*LA:DECODEREPORT:SAVE \"" + file.string() + "\"")) return 0;
  for (;;) {
    auto ready = adapter.raw("*STB?");
    if (!ready) return 0;
    if (*ready && **ready == "1") break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return parse_once(text);
}

// This program as the floor's fresh process: it connects as vantrel does and runs the floor once.
int floor_process(const char* file) {
  auto adapter = connect();
  return adapter && floor_query(*adapter, file) > 0 ? 0 : 1;
}

const std::string query_arguments = R"({"name":"query_transactions","arguments":{"filters":[{"column":"Address","contains":"50h"}],"limit":100}})";

bool mcp_query(bench::McpProcess& mcp, unsigned long long id) {
  mcp.send(bench::request(id, "tools/call", query_arguments));
  const auto reply = mcp.receive();
  return reply && reply->find(R"("total_matched")") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--floor-process") == 0) return floor_process(argv[2]);
  auto launcher = bench::Launcher::start();
  if (!launcher) {
    std::fprintf(stderr, "%s\n", launcher.error().c_str());
    return 1;
  }
  const auto [rounds, programs] =
      bench::program_rounds(argc, argv, 7, std::filesystem::path(VANTREL_MCP_PATH).parent_path());
  auto sim = bench::sim_for_programs();
  if (!sim) return 1;
  auto adapter = connect();
  auto mcp = bench::McpProcess::start({(programs / "vantrel-mcp").string()});
  if (!adapter || !mcp || !mcp->initialise()) {
    std::fprintf(stderr, "cannot connect or start vantrel-mcp\n");
    return 1;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::filesystem::path floor_file = sim->directory() / "floor.csv";
  const std::vector<std::string> cli{(programs / "vantrel").string(), "--timeout", "120", "transactions",
                                     "--filter", "Address=50h", "--limit", "100"};
  const std::vector<std::string> cli_floor{self, "--floor-process", floor_file.string()};
  unsigned long long id = 0;

  for (const std::uint64_t rows : {10'000u, 200'000u, 1'000'000u}) {
    const auto capture = sim->directory() / ("i2c-" + std::to_string(rows) + ".zcap");
    std::ofstream(capture) << "zcap 1\ngenerate i2c transactions=" << rows - 1 << " seed=1\n";
    if (!adapter->close_capture(true) || !adapter->open_capture(capture.string()) ||
        adapter->count("*LA:DECODEREPORT:ROWCOUNT?") != rows) {
      std::fprintf(stderr, "cannot load %s\n", capture.c_str());
      return 1;
    }
    floor_query(*adapter, floor_file);
    const double export_bytes = static_cast<double>(std::filesystem::file_size(floor_file));
    std::vector<double> floor_ms, cli_floor_ms, cli_ms, mcp_ms;
    long cli_peak_kib = 0;
    bool failed = false;
    for (int round = -1; round < rounds && !failed; ++round) {
      auto start = Clock::now();
      const bool floor_ok = floor_query(*adapter, floor_file) > 0;
      const double floor_time = millis_since(start);
      const bench::Finished cf = launcher->run(cli_floor);
      const bench::Finished c = launcher->run(cli);
      start = Clock::now();
      const bool mcp_ok = mcp_query(*mcp, ++id);
      const double mcp_time = millis_since(start);
      if (!floor_ok || cf.status != 0 || c.status != 0 || !mcp_ok) {
        std::printf("%8llu rows: a query failed (floor %s, floor process exit status %d, vantrel %d, vantrel-mcp %s)\n",
                    static_cast<unsigned long long>(rows), floor_ok ? "ok" : "failed", cf.status, c.status,
                    mcp_ok ? "ok" : "failed");
        failed = true;
      }
      if (round < 0) continue;  // the warm-up
      floor_ms.push_back(floor_time);
      cli_floor_ms.push_back(cf.milliseconds);
      cli_ms.push_back(c.milliseconds);
      mcp_ms.push_back(mcp_time);
      cli_peak_kib = std::max(cli_peak_kib, c.peak_resident_kib);
    }
    if (failed) continue;
    const double f = bench::median(floor_ms), cf = bench::median(cli_floor_ms), c = bench::median(cli_ms),
                 m = bench::median(mcp_ms);
    std::printf("%8llu rows (%5.1f MB): vantrel %8.2f ms / floor process %8.2f ms = %5.3fx   "
                "vantrel-mcp %8.2f ms / floor %8.2f ms = %5.3fx   vantrel peak memory %5.1f MB = %4.2fx the export\n",
                static_cast<unsigned long long>(rows), export_bytes / 1e6, c, cf, c / cf, m, f, m / f,
                cli_peak_kib * 1024.0 / 1e6, cli_peak_kib * 1024.0 / export_bytes);
  }

  // vantrel-mcp's memory over many queries of the 200 000-row report, in a row and 3 at once.
  const auto capture = sim->directory() / "i2c-200000.zcap";
  if (!adapter->close_capture(true) || !adapter->open_capture(capture.string())) return 1;
  floor_query(*adapter, floor_file);
  const double export_bytes = static_cast<double>(std::filesystem::file_size(floor_file));
  const double idle_kib = mcp->resident_kib();
  std::vector<double> resident_kib;
  for (int query = 1; query <= 100; ++query) {
    if (!mcp_query(*mcp, ++id)) return 1;
    if (query == 1 || query == 10 || query == 100) resident_kib.push_back(mcp->resident_kib());
  }
  const double in_a_row_peak_kib = mcp->peak_resident_kib();
  std::vector<double> at_once_kib;
  for (int batch = 1; batch <= 10; ++batch) {
    for (int call = 0; call < 3; ++call) mcp->send(bench::request(++id, "tools/call", query_arguments));
    for (int call = 0; call < 3; ++call) {
      const auto reply = mcp->receive();
      if (!reply || reply->find(R"("total_matched")") == std::string::npos) return 1;
    }
    if (batch == 1 || batch == 10) at_once_kib.push_back(mcp->resident_kib());
  }
  const auto mb = [](double kib) { return kib * 1024.0 / 1e6; };
  std::printf("vantrel-mcp, a %.1f MB export: resident before them %.1f MB; resident after 1, 10, 100 queries in a row %.1f, %.1f, %.1f MB, "
              "peak %.1f MB = %.2fx the export; after 1 and 10 batches of 3 at once %.1f, %.1f MB, peak %.1f MB = %.2fx\n",
              export_bytes / 1e6, mb(idle_kib), mb(resident_kib[0]), mb(resident_kib[1]), mb(resident_kib[2]),
              mb(in_a_row_peak_kib), in_a_row_peak_kib * 1024.0 / export_bytes, mb(at_once_kib[0]), mb(at_once_kib[1]),
              mb(mcp->peak_resident_kib()), mcp->peak_resident_kib() * 1024.0 / export_bytes);
  return 0;
}
