// vantrel-mcp over HTTP beside the same server on stdio and beside the
// application's own round trip: single tools/call (list_devices) calls, the
// three alternating in rounds, their medians and the ratios. Then 100 clients
// at once, each on a connection of its own, for 10 000 calls: how many were
// answered, how many times one was turned away at the door (503, past 64
// connections, and sent again), the server's memory before and after, its
// threads while they ran, its processor time a call, and the median and 99th
// percentile of a call's round trip.
//   bench_http [rounds]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_command.hpp"
#include "http_client.hpp"
#include "processes.hpp"
#include "sim_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

const std::string list_devices = R"({"name":"list_devices","arguments":{}})";

bool answered(const std::optional<std::string>& reply) {
  return reply && reply->find(R"("result")") != std::string::npos;
}

/// 100 clients at once, each sending `calls_each` calls on a connection of its own.
int many_clients(const std::string& url, bench::McpProcess& server) {
  constexpr int clients = 100;
  constexpr int calls_each = 100;
  const double rss_before = server.resident_kib();
  const double cpu_before = server.cpu_micros();
  std::atomic<int> ok = 0, turned_away = 0, failed = 0;
  std::atomic<bool> running = true;
  double most_threads = 0;
  std::thread sampler([&] {
    while (running) {
      most_threads = std::max(most_threads, server.threads());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::mutex latencies_mutex;
  std::vector<double> latencies;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::vector<double> mine;
      std::optional<bench::HttpConnection> connection;
      for (int i = 0; i < calls_each;) {
        if (!connection) {
          auto opened = bench::HttpConnection::open(url);
          if (!opened) {
            ++failed;
            return;
          }
          connection.emplace(std::move(*opened));
        }
        const auto sent = Clock::now();
        const auto answer = connection->post(bench::request(static_cast<unsigned long long>(c * calls_each + i + 1),
                                                            "tools/call", list_devices));
        if (answer && answer->status == 503) {
          // The server holds as many connections as it takes: wait for a place.
          ++turned_away;
          connection.reset();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          continue;
        }
        if (!answer || !answered(answer->body)) {
          ++failed;
          return;
        }
        mine.push_back(micros_since(sent));
        ++ok;
        ++i;
      }
      std::lock_guard lock(latencies_mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = micros_since(start) / 1e6;
  running = false;
  sampler.join();
  std::sort(latencies.begin(), latencies.end());
  const double cpu = server.cpu_micros() - cpu_before;
  std::printf("100 clients at once: %d of %d calls answered, %d lost, %d turned away (503) and sent again, in %.2f s\n",
              ok.load(), clients * calls_each, clients * calls_each - ok.load(), turned_away.load(), seconds);
  if (!latencies.empty()) {
    std::printf("  round trip median %.0f us, p99 %.0f us; server processor time %.1f us a call; at most %.0f threads\n",
                latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], cpu / ok.load(), most_threads);
  }
  std::printf("  server resident memory %.0f KiB before, %.0f KiB after\n", rss_before, server.resident_kib());
  return failed == 0 && ok == clients * calls_each ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
  auto sim = zelkor_sim::SimProcess::start();
  if (!sim) {
    std::fprintf(stderr, "%s\n", sim.error().c_str());
    return 1;
  }
  ::setenv("ZELKOR_SIM_SOCKET", sim->socket_path().c_str(), 1);
  auto stdio = bench::McpProcess::start({VANTREL_MCP_PATH});
  auto http = bench::McpProcess::start_reading_errors({VANTREL_MCP_PATH, "--http", "0"});
  if (!stdio || !stdio->initialise() || !http) {
    std::fprintf(stderr, "cannot start vantrel-mcp\n");
    return 1;
  }
  const auto url = http->error_line("listening on ");
  auto connection = url ? bench::HttpConnection::open(*url) : std::unexpected(std::string("no URL"));
  if (!connection || viSelectAppType(0) == 0 || viOpenRM() == 0) {
    std::fprintf(stderr, "cannot reach vantrel-mcp --http or the application\n");
    return 1;
  }

  std::uint64_t id = 0;
  std::vector<double> http_medians, stdio_medians, app_medians;
  for (int round = -1; round < rounds; ++round) {
    std::vector<double> over_http, over_stdio, application;
    for (int call = 0; call < 201; ++call) {
      // Each goes first in turn, as in bench_startup.
      for (int k = 0; k < 3; ++k) {
        const auto start = Clock::now();
        bool done = false;
        switch ((call + k) % 3) {
          case 0: {
            const auto answer = connection->post(bench::request(++id, "tools/call", list_devices));
            done = answer && answer->status == 200 && answered(answer->body);
            over_http.push_back(micros_since(start));
            break;
          }
          case 1:
            done = stdio->send(bench::request(++id, "tools/call", list_devices)) && answered(stdio->receive());
            over_stdio.push_back(micros_since(start));
            break;
          default:
            done = bench::client_command("*IDN?").has_value();
            application.push_back(micros_since(start));
            break;
        }
        if (!done) {
          std::fprintf(stderr, "a call failed\n");
          return 1;
        }
      }
    }
    if (round < 0) continue;  // the warm-up
    http_medians.push_back(bench::median(over_http));
    stdio_medians.push_back(bench::median(over_stdio));
    app_medians.push_back(bench::median(application));
  }
  const double h = bench::median(http_medians), s = bench::median(stdio_medians), a = bench::median(app_medians);
  std::printf("tools/call over HTTP %.1f us, on stdio %.1f us, the application's own %.1f us: HTTP %.2fx stdio, %.2fx "
              "the application\n",
              h, s, a, h / s, h / a);
  viCloseRM();
  return many_clients(*url, *http);
}
