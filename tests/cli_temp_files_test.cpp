// The temporary export files of vantrel end to end: what a signal during a
// query, a process killed outright or a missing temporary folder leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vantrel_cli.hpp"

namespace vantrel::testing {
namespace {


// What a directory holds, one path a line, for the failure messages.
std::string listing(const std::filesystem::path& dir) {
  std::string out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) out += entry.path().string() + "\n";
  return out;
}

// Whether `dir` holds a regular file at any depth.
bool holds_a_file(const std::filesystem::path& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) return true;
  }
  return false;
}

// A simulated application with a capture open, and the temporary folder of
// the vantrel runs against it.
struct SimWithCapture {
  SimCli cli;
  std::filesystem::path tmp;

  static SimWithCapture start(const std::vector<std::string>& sim_arguments) {
    auto started = SimCli::start(sim_arguments);
    if (!started) throw std::runtime_error(started.error());
    SimWithCapture sim{std::move(*started), {}};
    sim.tmp = sim.cli.sim().directory() / "tmp";
    std::filesystem::create_directory(sim.tmp);
    const ProcessResult opened = sim.cli.run({"open", exerciser_capture});
    if (opened.status != 0) throw std::runtime_error(opened.err);
    return sim;
  }

  Env env() const {
    return {{"VANTREL_LIBRARY", target().sim_library},
            {"ZELKOR_SIM_SOCKET", cli.sim().address()},
            {"TMPDIR", tmp.string()}};
  }

  /// A query that waits for an export the application will not write (until its time limit,
  /// long after the test), and its private folder, once that is there.
  std::pair<ChildProcess, std::filesystem::path> waiting_query() const {
    const ProcessResult armed = cli.run({"raw", "*SIM:FAULT UNWRITTEN"});
    if (armed.status != 0) throw std::runtime_error(armed.err);
    const std::vector<std::filesystem::path> before(std::filesystem::directory_iterator(tmp), {});
    ProcessOptions options;
    options.env = env();
    ChildProcess child = start_on_target(target().vantrel, {"--timeout", "60", "transactions"}, options);
    for (int attempt = 0; attempt < 500; ++attempt) {
      for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
        if (std::find(before.begin(), before.end(), entry.path()) == before.end()) return {std::move(child), entry.path()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the query made no folder in " + tmp.string());
  }
};

// Starts a query that waits for its export (kept waiting by `fault`), sends it `signal` while
// the export is under way, and gives what it ended with and what it left behind.
std::pair<ProcessResult, std::string> signalled_during_an_export(int signal, const std::string& fault) {
  SimWithCapture sim = SimWithCapture::start({"--fault", fault});
  ProcessOptions options;
  options.env = sim.env();
  ChildProcess child = start_on_target(target().vantrel, {"--timeout", "60", "transactions"}, options);
  // Under way: the private folder is made before the export is sent; a
  // growing file shows that the application is writing it.
  const bool growing = fault == "GROWING";
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (growing ? holds_a_file(sim.tmp) : !std::filesystem::is_empty(sim.tmp)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (std::filesystem::is_empty(sim.tmp)) throw std::runtime_error("the query made no folder in " + sim.tmp.string());
  if (kill(child.pid(), signal) != 0) throw std::runtime_error("kill failed");
  ProcessResult result = child.wait();
  return {std::move(result), listing(sim.tmp)};
}

// Check that Ctrl-C (SIGINT; under wine the console's Ctrl-C) while a query waits for its
// export removes the export file and the private folder, and that the process then ends as
// Ctrl-C ends it: by the signal, or on Windows with STATUS_CONTROL_C_EXIT, of which wine
// passes on the low byte.
TEST(CliTempFiles, CtrlCDuringAnExportLeavesNothingBehind) {
  for (const char* fault : {"UNWRITTEN", "GROWING"}) {
    const auto [result, left] = signalled_during_an_export(SIGINT, fault);
    if (target().windows()) {
      EXPECT_EQ(result.status, 0xC000013A & 0xFF) << fault << ": " << result.err;
    } else {
      EXPECT_EQ(result.signal, SIGINT) << fault << ": status " << result.status << ", " << result.err;
    }
    EXPECT_EQ(left, "") << fault;
  }
}

// Check the same for SIGTERM and SIGHUP.
TEST(CliTempFiles, TerminationDuringAnExportLeavesNothingBehind) {
  if (target().windows()) {
    GTEST_SKIP() << "wine ends a Windows program on SIGTERM and SIGHUP at once, as TerminateProcess does: "
                    "Windows has no such signal for a program to clean up on";
  }
  for (const int signal : {SIGTERM, SIGHUP}) {
    const auto [result, left] = signalled_during_an_export(signal, "GROWING");
    EXPECT_EQ(result.signal, signal) << "status " << result.status << ", " << result.err;
    EXPECT_EQ(left, "") << "signal " << signal;
  }
}

// The process id in the name of a private folder.
std::string owner_of(const std::filesystem::path& dir) {
  const std::string name = dir.filename().string();
  const std::size_t dash = name.find('-', 8);
  return name.substr(8, dash - 8);
}

// Check that a query removes the private folders that earlier processes of
// this user left behind when they were killed outright, and only those: not
// the folder of a process that still runs, nor anything not named as ours.
TEST(CliTempFiles, FoldersOfDeadProcessesAreRemoved) {
  SimWithCapture sim = SimWithCapture::start({});
  auto [killed, dead_dir] = sim.waiting_query();
  ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
  killed.wait();
  const std::string dead = owner_of(dead_dir);
  std::ofstream(dead_dir / ("vantrel-page-" + dead + "-0.csv")) << "Packet,\r\n";
  const std::vector<std::filesystem::path> named_otherwise{sim.tmp / ("vantrel-" + dead),
                                                           sim.tmp / ("vantrel-x" + dead + "-Ab3xYz")};
  for (const auto& dir : named_otherwise) std::filesystem::create_directory(dir);

  // The folder this one makes for itself is the live process's for the next query.
  auto [live, live_dir] = sim.waiting_query();
  const ProcessResult result = run_vantrel({"transactions", "--limit", "1"}, sim.env());
  kill(live.pid(), SIGKILL);
  live.wait();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dead_dir)) << listing(sim.tmp);
  EXPECT_TRUE(std::filesystem::is_directory(live_dir)) << listing(sim.tmp);
  for (const auto& dir : named_otherwise) EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
}

// Check that the folder another user's dead process left is kept.
TEST(CliTempFiles, FoldersOfOtherUsersAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  SimWithCapture sim = SimWithCapture::start({});
  ChildProcess ended = ChildProcess::start({"/bin/true"});
  const std::string dead = std::to_string(ended.pid());
  ended.wait();
  const std::filesystem::path other = sim.tmp / ("vantrel-" + dead + "-Other1");
  std::filesystem::create_directory(other);
  ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
  const ProcessResult result = run_vantrel({"transactions", "--limit", "1"}, sim.env());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_directory(other));
}

// Check that a missing temporary folder is reported as what failed here,
// naming the folder and the system's reason.
TEST(CliTempFiles, MissingTemporaryFolder) {
  SimWithCapture sim = SimWithCapture::start({});
  const std::filesystem::path missing = sim.tmp / "missing";
  Env env = sim.env();
  env["TMPDIR"] = missing.string();
  const ProcessResult result = run_vantrel({"transactions"}, env);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  const std::string said = "Error: could not make a temporary folder in " + target_path(missing) + ": ";
  ASSERT_TRUE(result.err.starts_with(said)) << result.err;
  const std::string reason = result.err.substr(said.size());
  if (target().windows()) {
    // Windows words ERROR_PATH_NOT_FOUND its own way, and wine another: one line of it.
    EXPECT_TRUE(reason.size() > 1 && reason.find('\n') == reason.size() - 1) << reason;
  } else {
    EXPECT_EQ(reason, "No such file or directory\n");
  }
}

}  // namespace
}  // namespace vantrel::testing
