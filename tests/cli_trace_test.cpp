// vantrel --trace end to end: the trace of open, transactions and
// export-image read line by line against what the simulated application
// noted of the same commands, and traces that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vantrel_cli.hpp"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A command as the application's command log has it: the command, its
// status and the length of its reply data ("-" for none).
struct Noted {
  std::string command;
  int status;
  std::string length;
};

// A command as the log writes it, its backslashes, tabs and line breaks
// escaped, as it was sent.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<Noted> command_log(const fs::path& path) {
  std::vector<Noted> noted;
  for (const std::string& line : lines_of(path)) {
    std::istringstream fields(line);
    Noted entry;
    std::string command, status;
    std::getline(fields, command, '\t');
    std::getline(fields, status, '\t');
    std::getline(fields, entry.length, '\t');
    entry.command = unescaped(command);
    entry.status = std::stoi(status);
    noted.push_back(std::move(entry));
  }
  return noted;
}

// A simulated application that notes every command, with the I2C capture open.
class CliTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantrel-trace-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto started = SimCli::start({"--command-log", (dir_ / "commands.log").string()});
    ASSERT_TRUE(started) << started.error();
    cli_.emplace(std::move(*started));
  }
  void TearDown() override {
    cli_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::optional<SimCli> cli_;
};

// Check that every line is one JSON object with the time since the start,
// the wall time and the group of calls; that each run selects, opens and
// closes; and that each command written, its status and its reply's length
// are those the application noted, in the same order, the query's export
// wait in between.
TEST_F(CliTrace, AgreesWithWhatTheApplicationNoted) {
  const fs::path trace = dir_ / "trace.jsonl";
  const std::string shot = (cli_->sim().directory() / "shot.png").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--trace", trace.string(), "open", i2c_capture},
           {"transactions", "--filter", "Address=50h", "--trace", trace.string()},
           {"export-image", "--find", "edge:SCL(0):rising:3", shot, "--trace", trace.string()}}) {
    const ProcessResult r = cli_->run(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // A Windows program makes it with an access list of its user alone, which
  // wine does not show as a mode.
  if (!target().windows()) {
    struct stat status {};
    ASSERT_EQ(stat(trace.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
  }

  const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
  std::vector<json> records;
  for (const std::string& line : lines_of(trace)) records.push_back(json::parse(line));
  std::vector<std::string> runs;  // the groups of each run, by op
  std::int64_t last_t = 0;
  for (const json& record : records) {
    ASSERT_TRUE(record["t"].is_number_integer()) << record;
    ASSERT_TRUE(record["at"].is_string() && std::regex_match(record["at"].get<std::string>(), utc)) << record;
    ASSERT_TRUE(record["op"] == "wait_poll" || record.value("us", json()).is_number_integer()) << record;
    const std::string op = record["op"];
    if (op == "select") {
      runs.emplace_back();
    } else {
      ASSERT_FALSE(runs.empty()) << record;
      EXPECT_GE(record["t"].get<std::int64_t>(), last_t) << record;
    }
    last_t = record["t"];
    runs.back() += (runs.back().empty() ? "" : " ") + op;
  }
  ASSERT_EQ(runs.size(), 3u);
  for (const std::string& run : runs) {
    EXPECT_TRUE(run.starts_with("select open write poll")) << run;
    EXPECT_TRUE(run.ends_with(" close")) << run;
  }
  EXPECT_NE(runs[1].find(" export_wait "), std::string::npos) << runs[1];

  // Each write against the application's note of it: a poll that finished
  // with a reply is followed by its read; a failure carries the status.
  const std::vector<Noted> noted = command_log(dir_ / "commands.log");
  std::size_t next = 0;
  std::string export_path;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const json& record = records[i];
    if (record["op"] == "export_wait") {
      EXPECT_EQ(record["rows"], 9) << record;
      EXPECT_FALSE(record.contains("error")) << record;
      EXPECT_GT(record["size"].get<int>(), 0) << record;
      EXPECT_GE(record["looks"].get<int>(), 2) << record;
      EXPECT_NE(export_path.find(record["path"].get<std::string>()), std::string::npos) << record;
    }
    if (record["op"] != "write") continue;
    ASSERT_LT(next, noted.size()) << record;
    const Noted& note = noted[next++];
    EXPECT_EQ(record["command"], note.command);
    EXPECT_EQ(record["result"], 1) << record;
    if (note.command.starts_with("*LA:DECODEREPORT:SAVE")) export_path = note.command;
    ASSERT_LT(i + 1, records.size());
    const json& poll = records[i + 1];
    ASSERT_EQ(poll["op"], "poll") << poll;
    if (note.status != 0) {
      EXPECT_EQ(poll["result"], 2) << poll;
      EXPECT_EQ(poll["code"], note.status) << poll;
    } else if (note.length == "-") {
      EXPECT_EQ(poll["result"], 0) << poll;
    } else {
      EXPECT_EQ(poll["result"], 1) << poll;
      const json& read = records[i + 2];
      ASSERT_EQ(read["op"], "read") << read;
      EXPECT_EQ(read["length"], std::stoi(note.length)) << read;
      EXPECT_EQ(read["reply"].get<std::string>().size(), std::min(std::stoul(note.length), 512ul)) << read;
    }
  }
  EXPECT_EQ(next, noted.size());
  EXPECT_NE(export_path, "");
  EXPECT_EQ(noted.front().command, "*FILE:LOAD \"" + target_path(i2c_capture) + "\"");
}

// Check that a trace that cannot be written fails nothing: the subcommand
// answers as ever, with one warning on standard error (a JSON object with
// --json), and nothing is made.
TEST_F(CliTrace, AnUnwritableTraceFailsNothing) {
  fs::create_directory(dir_ / "folder");
  struct Case {
    fs::path trace;
    std::vector<std::string> args;
    std::string reason;  // the system's, but on Windows, whose words differ between it and wine
    std::string out;
    bool json;
  } cases[] = {
      {dir_ / "missing" / "trace.jsonl", {"idn"}, "No such file or directory", "Zelkor,LA-Sim,SIM0001,1.0\n", false},
      {dir_ / "folder", {"idn"}, "Is a directory", "Zelkor,LA-Sim,SIM0001,1.0\n", false},
      {dir_ / "missing" / "trace.jsonl", {"--json", "idn"}, "No such file or directory",
       "{\"devices\":[\"Zelkor,LA-Sim,SIM0001,1.0\"]}\n", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--trace", c.trace.string()});
    const ProcessResult r = cli_->run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    const std::string start = "could not open the trace file " + c.trace.string() + ": ";
    const std::string end = (target().windows() ? "" : c.reason) + "; tracing is off";
    std::string warning = r.err;
    if (c.json) {
      const json object = json::parse(r.err);
      warning = "Warning: " + object["warning"].get<std::string>() + "\n";
    }
    EXPECT_TRUE(warning.starts_with("Warning: " + start) && warning.ends_with(end + "\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Check that VANTREL_TRACE names the trace when --trace does not, and that
// the option wins over it.
TEST_F(CliTrace, VariableNamesTheTraceUnlessTheOptionDoes) {
  const fs::path from_variable = dir_ / "variable.jsonl", from_option = dir_ / "option.jsonl";
  ASSERT_EQ(cli_->run({"idn", "--trace", from_option.string()}, {{"VANTREL_TRACE", from_variable.string()}}).status, 0);
  EXPECT_FALSE(fs::exists(from_variable));
  EXPECT_EQ(lines_of(from_option).size(), 6u);
  ASSERT_EQ(cli_->run({"idn"}, {{"VANTREL_TRACE", from_variable.string()}}).status, 0);
  EXPECT_EQ(lines_of(from_variable).size(), 6u);
  EXPECT_EQ(lines_of(from_option).size(), 6u);
}

}  // namespace
}  // namespace vantrel::testing
