// The temporary export files of vantrel end to end: what a signal during a
// query, a process killed outright or a missing temporary folder leaves
// behind, which temporary folders are refused, and what a folder or file
// swapped while the application writes the export changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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

// The export file the application is writing in a private folder in `tmp`,
// once it holds its first bytes.
std::filesystem::path export_being_written(const std::filesystem::path& tmp) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tmp, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->file_size(ec) > 0) return it->path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("no export is being written in " + tmp.string());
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
// this user left behind when they were killed outright, renamed ones too
// (vantrel-{pid}-{random}.stolen), and only those: not the folders of a
// process that still runs, renamed or not, nor anything not named as ours.
TEST(CliTempFiles, FoldersOfDeadProcessesAreRemoved) {
  SimWithCapture sim = SimWithCapture::start({});
  auto [killed, dead_dir] = sim.waiting_query();
  ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
  killed.wait();
  const std::string dead = owner_of(dead_dir);
  std::ofstream(dead_dir / ("vantrel-page-" + dead + "-0.csv")) << "Packet,\r\n";
  const std::filesystem::path dead_renamed = dead_dir.string() + "-1.stolen";
  std::filesystem::create_directory(dead_renamed);
  std::ofstream(dead_renamed / ("vantrel-page-" + dead + "-1.csv")) << "Packet,\r\n";
  const std::vector<std::filesystem::path> named_otherwise{sim.tmp / ("vantrel-" + dead),
                                                           sim.tmp / ("vantrel-x" + dead + "-Ab3xYz")};
  for (const auto& dir : named_otherwise) std::filesystem::create_directory(dir);

  // The folder this one makes for itself is the live process's for the next query.
  auto [live, live_dir] = sim.waiting_query();
  const std::filesystem::path live_renamed = live_dir.string() + "-1.stolen";
  std::filesystem::create_directory(live_renamed);
  const ProcessResult result = run_vantrel({"transactions", "--limit", "1"}, sim.env());
  kill(live.pid(), SIGKILL);
  live.wait();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dead_dir)) << listing(sim.tmp);
  EXPECT_FALSE(std::filesystem::exists(dead_renamed)) << listing(sim.tmp);
  EXPECT_TRUE(std::filesystem::is_directory(live_dir)) << listing(sim.tmp);
  EXPECT_TRUE(std::filesystem::is_directory(live_renamed)) << listing(sim.tmp);
  for (const auto& dir : named_otherwise) EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
}

// Check that the folders another user's dead process left are kept, renamed
// or not.
TEST(CliTempFiles, FoldersOfOtherUsersAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  SimWithCapture sim = SimWithCapture::start({});
  ChildProcess ended = ChildProcess::start({"/bin/true"});
  const std::string dead = std::to_string(ended.pid());
  ended.wait();
  const std::filesystem::path others[] = {sim.tmp / ("vantrel-" + dead + "-Other1"),
                                         sim.tmp / ("vantrel-" + dead + "-Other2.stolen")};
  for (const auto& other : others) {
    std::filesystem::create_directory(other);
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
  }
  const ProcessResult result = run_vantrel({"transactions", "--limit", "1"}, sim.env());
  ASSERT_EQ(result.status, 0) << result.err;
  for (const auto& other : others) EXPECT_TRUE(std::filesystem::is_directory(other)) << other;
}

// Check that a temporary folder that others may write to without the sticky
// bit is refused, named as TMPDIR names it, and through a link too, with
// nothing made in it; and that one with the sticky bit, as /tmp has it, serves.
TEST(CliTempFiles, TemporaryFoldersOthersCanWriteNeedTheStickyBit) {
  if (target().windows()) {
    GTEST_SKIP() << "Windows has no sticky bit: its temporary folder is the user's, kept so by its access list";
  }
  SimWithCapture sim = SimWithCapture::start({});
  const std::filesystem::path shared = sim.tmp / "shared", sticky = sim.tmp / "sticky", link = sim.tmp / "link";
  for (const auto& dir : {shared, sticky}) std::filesystem::create_directory(dir);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  std::filesystem::create_directory_symlink(shared, link);
  const std::string unsafe = "can be written by other users and has no sticky bit";
  struct {
    std::filesystem::path tmpdir;
    std::filesystem::path folder;  // where a private folder would be made
    std::optional<std::string> reason;
  } cases[] = {
      {shared, shared, "it " + unsafe},
      {link, shared, "it leads to " + std::filesystem::canonical(shared).string() + ", which " + unsafe},
      {sticky, sticky, std::nullopt},
  };
  for (const auto& c : cases) {
    Env env = sim.env();
    env["TMPDIR"] = c.tmpdir.string();
    const ProcessResult result = run_vantrel({"transactions", "--limit", "1"}, env);
    if (c.reason) {
      EXPECT_EQ(result.status, 1) << c.tmpdir;
      EXPECT_EQ(result.out, "") << c.tmpdir;
      EXPECT_EQ(result.err, "Error: could not make a temporary folder in " + c.tmpdir.string() + ": " + *c.reason + "\n");
    } else {
      EXPECT_EQ(result.status, 0) << c.tmpdir << ": " << result.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(c.folder)) << listing(c.folder);
  }
}

// Check that a temporary folder of another user is refused, and through a
// link too, with nothing made in it.
TEST(CliTempFiles, TemporaryFolderOfAnotherUserIsRefused) {
  if (target().windows()) GTEST_SKIP() << "a Windows program under wine is every Linux user's folders' owner";
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  SimWithCapture sim = SimWithCapture::start({});
  const std::filesystem::path theirs = sim.tmp / "theirs", link = sim.tmp / "link";
  std::filesystem::create_directory(theirs);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  std::filesystem::create_directory_symlink(theirs, link);
  const std::string reason = "belongs to another user (uid 65534)";
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {theirs, "it " + reason},
      {link, "it leads to " + std::filesystem::canonical(theirs).string() + ", which " + reason},
  };
  for (const auto& [tmpdir, said] : cases) {
    Env env = sim.env();
    env["TMPDIR"] = tmpdir.string();
    const ProcessResult result = run_vantrel({"transactions", "--limit", "1"}, env);
    EXPECT_EQ(result.status, 1) << tmpdir;
    EXPECT_EQ(result.out, "") << tmpdir;
    EXPECT_EQ(result.err, "Error: could not make a temporary folder in " + tmpdir.string() + ": " + said + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(theirs)) << listing(theirs);
  }
}

// Check that renaming the private folder while the application writes the
// export, and putting a folder with a file of the export's name and other
// rows in its place, changes nothing of what vantrel reads: the export,
// through the folder it made. It removes that folder where it was renamed
// to, and leaves the other alone.
TEST(CliTempFiles, FolderSwappedDuringAnExportIsNotRead) {
  SimWithCapture sim = SimWithCapture::start({"--export-rows-per-chunk", "1", "--export-pause-ms", "50"});
  const ProcessResult real = run_vantrel({"transactions"}, sim.env());
  ASSERT_EQ(real.status, 0) << real.err;
  ProcessOptions options;
  options.env = sim.env();
  ChildProcess child = start_on_target(target().vantrel, {"transactions"}, options);
  const std::filesystem::path file = export_being_written(sim.tmp);
  const std::filesystem::path folder = file.parent_path();
  std::filesystem::rename(folder, folder.string() + ".stolen");
  std::filesystem::create_directory(folder);
  {
    std::ofstream planted(file, std::ios::binary);
    planted << "Packet,Timestamp,Direction,Address,Data,Status,\r\n";
    for (int row = 1; row <= 20; ++row) planted << "=\"" << row << "\",=\"0 ns\",=\"Write\",=\"ZZh\",=\"ZZh\",=\"ACK\"\r\n";
  }
  const ProcessResult result = child.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, real.out);
  EXPECT_EQ(result.out.find("ZZh"), std::string::npos) << result.out;
  // Windows lets nobody rename the folder while vantrel holds it (the unit test
  // PrivateTempDir.HeldFolderCannotBeRenamedOrRemoved); wine lets a Linux
  // process do it, and then removes what the folder holds by the names it knew.
  if (!target().windows()) {
    EXPECT_EQ(listing(sim.tmp), folder.string() + "\n" + file.string() + "\n");
  }
}

// Check that a FIFO put in the export's place while the application writes
// it fails the query at once, rather than stalling it until a writer comes or
// the time limit passes, and is removed.
TEST(CliTempFiles, FifoInTheExportsPlaceIsRefusedAtOnce) {
  if (target().windows()) GTEST_SKIP() << "Windows has no FIFOs in its folders";
  SimWithCapture sim = SimWithCapture::start({"--export-rows-per-chunk", "1", "--export-pause-ms", "50"});
  ProcessOptions options;
  options.env = sim.env();
  ChildProcess child = start_on_target(target().vantrel, {"--timeout", "60", "transactions"}, options);
  const std::filesystem::path file = export_being_written(sim.tmp);
  std::filesystem::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  const ProcessResult result = child.wait();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: could not make sense of an export file that is not a regular file\n");
  EXPECT_EQ(listing(sim.tmp), "");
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
