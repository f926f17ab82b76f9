// How close the programs come to their floors where the work is small:
// `vantrel raw '*IDN?'` against bench_idn_floor, a minimal C program doing the
// same dlopen, connect and command, each run as a fresh process; and
// vantrel-mcp's own time per tools/call: its round trip (list_devices, one
// "*IDN?") less the application's round trip through the client library and
// less the round trip of a server that answers without doing anything
// (bench_do_nothing_server), through the same pipes, on an idle machine and
// again with every processor also wanted by a low-priority process; the
// application, vantrel-mcp (on two), the do-nothing server and the benchmark
// each on processors of their own out of the first five it may use. Rounds
// alternate; the medians and ratios are printed.
//   bench_startup [rounds] [--programs DIR]   (DIR: where vantrel and vantrel-mcp are; default this build's)

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_command.hpp"
#include "processes.hpp"
#include "sim_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

const std::string list_devices = R"({"name":"list_devices","arguments":{}})";

/// Medians over the rounds of each round's median round trip, in µs, and
/// vantrel-mcp's processor time a call over all of them.
struct OwnTime {
  double mcp = 0;
  double application = 0;
  double nothing = 0;
  double mcp_cpu = 0;
};

/// Alternates single calls to vantrel-mcp, to the application and to the
/// do-nothing server, in rounds of 201 after one to warm up, numbering the
/// requests from `id`, each call after `pause`; nothing when a call fails.
std::optional<OwnTime> own_time(bench::McpProcess& mcp, bench::McpProcess& nothing, int rounds, std::uint64_t& id,
                                std::chrono::microseconds pause = {}) {
  std::vector<double> mcp_medians, app_medians, nothing_medians;
  double cpu_before = 0;
  for (int round = -1; round < rounds; ++round) {
    if (round == 0) cpu_before = mcp.cpu_micros();
    std::vector<double> mcp_calls, app_calls, nothing_calls;
    // Each of the three goes first, second and third in turn: one right after
    // another finds the application (or the pipes) warm from it.
    // Both servers answer with vantrel-mcp's result.
    const auto call_server = [&](bench::McpProcess& server, std::vector<double>& calls) {
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      const auto start = Clock::now();
      server.send(bench::request(++id, "tools/call", list_devices));
      const auto reply = server.receive();
      calls.push_back(micros_since(start));
      return reply && reply->find(R"("result")") != std::string::npos;
    };
    const auto call_mcp = [&] { return call_server(mcp, mcp_calls); };
    const auto call_nothing = [&] { return call_server(nothing, nothing_calls); };
    const auto call_app = [&] {
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      const auto start = Clock::now();
      const bool done = bench::client_command("*IDN?").has_value();
      app_calls.push_back(micros_since(start));
      return done;
    };
    for (int call = 0; call < 201; ++call) {
      bool done = true;
      switch (call % 3) {
        case 0:
          done = call_mcp() && call_app() && call_nothing();
          break;
        case 1:
          done = call_app() && call_nothing() && call_mcp();
          break;
        default:
          done = call_nothing() && call_mcp() && call_app();
          break;
      }
      if (!done) {
        std::fprintf(stderr, "a call failed\n");
        return std::nullopt;
      }
    }
    if (round < 0) continue;  // the warm-up
    mcp_medians.push_back(bench::median(mcp_calls));
    app_medians.push_back(bench::median(app_calls));
    nothing_medians.push_back(bench::median(nothing_calls));
  }
  const double calls = 201.0 * rounds;
  return OwnTime{bench::median(mcp_medians), bench::median(app_medians), bench::median(nothing_medians),
                 (mcp.cpu_micros() - cpu_before) / calls};
}

void print_own_time(const char* label, const OwnTime& t) {
  std::printf(
      "%-24s %7.1f us   application %6.1f us   do-nothing server %6.1f us   the server's own %6.1f us   "
      "processor %5.1f us a call\n",
      label, t.mcp, t.application, t.nothing, t.mcp - t.application - t.nothing, t.mcp_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  const auto [rounds, programs] =
      bench::program_rounds(argc, argv, 21, std::filesystem::path(VANTREL_MCP_PATH).parent_path());
  auto sim = zelkor_sim::SimProcess::start();
  if (!sim) {
    std::fprintf(stderr, "%s\n", sim.error().c_str());
    return 1;
  }
  ::setenv("ZELKOR_SIM_SOCKET", sim->socket_path().c_str(), 1);

  // vantrel raw '*IDN?' against the floor, each run as a fresh process.
  const std::vector<std::string> floor_program{BENCH_IDN_FLOOR_PATH, VANTREL_SIM_LIBRARY_PATH};
  const std::vector<std::string> raw{(programs / "vantrel").string(), "raw", "*IDN?"};
  for (int warm = 0; warm < 5; ++warm) {
    bench::run_to_end(floor_program);
    bench::run_to_end(raw);
  }
  std::vector<double> floor_runs, raw_runs;
  for (int round = 0; round < rounds * 10; ++round) {
    const bench::Finished f = bench::run_to_end(floor_program);
    const bench::Finished r = bench::run_to_end(raw);
    if (f.status != 0 || r.status != 0) {
      std::fprintf(stderr, "a run failed: floor %d, vantrel %d\n", f.status, r.status);
      return 1;
    }
    floor_runs.push_back(f.milliseconds);
    raw_runs.push_back(r.milliseconds);
  }
  const double floor_ms = bench::median(floor_runs), raw_ms = bench::median(raw_runs);
  std::printf("raw *IDN?            %7.3f ms   floor %7.3f ms   %5.3fx the floor\n", raw_ms, floor_ms, raw_ms / floor_ms);

  // vantrel-mcp's own time per tools/call, against a do-nothing server that
  // answers every line with the bytes vantrel-mcp answers this call with.
  std::uint64_t id = 0;
  auto mcp = bench::McpProcess::start({(programs / "vantrel-mcp").string()});
  std::optional<std::string> answer;
  if (mcp && mcp->initialise()) {
    mcp->send(bench::request(++id, "tools/call", list_devices));
    answer = mcp->receive();
  }
  if (!answer || answer->find(R"("result")") == std::string::npos) {
    std::fprintf(stderr, "vantrel-mcp does not answer list_devices\n");
    return 1;
  }
  auto nothing = bench::McpProcess::start({DO_NOTHING_SERVER_PATH, *answer});
  if (!nothing || viSelectAppType(0) == 0 || viOpenRM() == 0) {
    std::fprintf(stderr, "cannot start the do-nothing server or connect\n");
    return 1;
  }
  // Each party on processors of its own. Where the scheduler would place
  // them moves the figures between runs by more than the server's own time.
  const std::vector<int> cpus = bench::allowed_processors();
  const bool pinned = cpus.size() >= 5 && bench::pin_process(sim->pid(), {cpus[0]}) &&
                      bench::pin_process(mcp->pid(), {cpus[1], cpus[2]}) &&
                      bench::pin_process(nothing->pid(), {cpus[3]}) && bench::pin_process(::getpid(), {cpus[4]});
  if (!pinned) std::printf("(not pinned: fewer than 5 processors to run on, or pinning failed)\n");
  const auto idle = own_time(*mcp, *nothing, rounds, id);
  if (!idle) return 1;
  print_own_time("tools/call", *idle);
  // The same with the client pausing between calls, as an agent does: a
  // server's thread that waits for work no longer than a call takes has gone
  // to sleep by the next one, and waking it is paid on every call.
  const auto paused = own_time(*mcp, *nothing, rounds, id, std::chrono::milliseconds(1));
  if (!paused) return 1;
  print_own_time("tools/call, 1 ms apart", *paused);
  // The same with every processor also wanted by a low-priority process. A
  // thread that gives its processor away while it waits for work then sees
  // the work only after the other process's time slice.
  std::optional<OwnTime> busy;
  {
    const bench::BusyProcessors spinning(cpus);
    busy = own_time(*mcp, *nothing, rounds, id);
  }
  if (!busy) return 1;
  print_own_time("tools/call, busy", *busy);
  viCloseRM();
  return 0;
}
