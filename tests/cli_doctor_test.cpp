// vantrel doctor end to end: a healthy simulated application, and each link
// broken in turn (no library, one that lacks an export, no application
// running, no temporary folder), each named and exit status 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vantrel_cli.hpp"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// The lines printed, and each line's state and link.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> states(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(text)) out.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
  return out;
}

// The links in the order the doctor checks them, each with `state` but the
// one broken and those after it that it leaves unchecked.
std::vector<std::string> chain(std::string_view state) {
  std::vector<std::string> links;
  for (const char* name : {"library", "exports", "app type", "connection", "identity", "status", "reports",
                           "temp folder"}) {
    links.push_back(std::string(state) + "\t" + name);
  }
  if (target().windows()) links.push_back("ok\tconsole");
  return links;
}

// Check that against a running application with a capture open every link
// holds and says what it found, that --json says the same, and that the
// doctor sent the application nothing but queries.
TEST(CliDoctor, HealthyApplication) {
  const fs::path log = fs::temp_directory_path() / ("vantrel-doctor-test-" + std::to_string(getpid()) + ".log");
  auto cli = SimCli::start({"--command-log", log.string()});
  ASSERT_TRUE(cli) << cli.error();
  ASSERT_EQ(cli->run({"open", i2c_capture}).status, 0);
  const ProcessResult r = cli->run({"doctor"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "# every link holds\n");
  EXPECT_EQ(states(r.out), chain("ok"));
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "ok\tlibrary\tloaded " + target().sim_library + " (VANTREL_LIBRARY)");
  EXPECT_EQ(lines[4], "ok\tidentity\tZelkor,LA-Sim,SIM0001,1.0");
  EXPECT_EQ(lines[5], "ok\tstatus\tAnalysis Finished, ready, triggered, 100%");
  EXPECT_EQ(lines[6], "ok\treports\tthe Logic Analyzer decode report: 9 rows; the Exerciser report: not open");
  EXPECT_TRUE(std::regex_match(lines[7], std::regex("ok\ttemp folder\tmade .*vantrel-\\d+-\\w+, a file written in "
                                                    "it, read back and removed")))
      << lines[7];

  // Found by the default name, the library says which file the search took.
  const ProcessResult by_name = cli->run({"doctor"}, {{"VANTREL_LIBRARY", std::nullopt}});
  EXPECT_EQ(by_name.status, 0) << by_name.out;
  const std::string name = target().windows() ? "Vantrel64.dll" : "libVantrel64.so";
  const std::string line = lines_of(by_name.out).front();
  EXPECT_TRUE(line.starts_with("ok\tlibrary\tloaded " + name + " (the default name) from ")) << line;
  EXPECT_TRUE(line.ends_with(fs::path(target().sim_library).filename().string())) << line;
  EXPECT_EQ(line.find(".."), std::string::npos) << line;

  const ProcessResult json = cli->run({"doctor", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_TRUE(json.out.starts_with(R"({"holds":true,"links":[{"link":"library","state":"ok","found":"loaded )"))
      << json.out;
  EXPECT_EQ(json.err, "");

  std::ifstream noted(log);
  std::vector<std::string> commands;
  for (std::string line; std::getline(noted, line);) commands.push_back(line.substr(0, line.find('\t')));
  fs::remove(log);
  ASSERT_EQ(commands.size(), 1u + 3 * 7);
  for (std::size_t i = 1; i < commands.size(); ++i) EXPECT_TRUE(commands[i].ends_with("?")) << commands[i];
}

// Check each broken link: named in its line with what to do, the links it
// leaves unchecked skipped, the summary naming it, exit status 1.
TEST(CliDoctor, EachBrokenLinkIsNamed) {
  auto cli = SimCli::start();
  ASSERT_TRUE(cli) << cli.error();
  const fs::path missing_library =
      target().windows() ? fs::path("C:\\nonexistent\\Vantrel64.dll") : fs::path("/nonexistent/libVantrel64.so");
  const fs::path missing_folder = cli->sim().directory() / "missing";
  // Nothing listens there (on Windows, a TCP port that none does).
  const std::string nobody = target().windows() ? "tcp:127.0.0.1:9:00000000000000000000000000000000"
                                                : (cli->sim().directory() / "nobody.sock").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Env env;
    std::vector<std::string> chain;  // state and link of each line
    std::string broken_line;         // how the broken link's line starts
  } cases[] = {
      {"no library", {"doctor", "--library", missing_library.string()}, {},
       {"FAIL\tlibrary", "skip\texports", "skip\tapp type", "skip\tconnection", "skip\tidentity", "skip\tstatus",
        "skip\treports", "ok\ttemp folder"},
       "FAIL\tlibrary\tno candidate loads: " + missing_library.string() + " (--library): "},
      {"a library that lacks an export", {"doctor", "--library", target().lacking_library}, {},
       {"ok\tlibrary", "FAIL\texports", "skip\tapp type", "skip\tconnection", "skip\tidentity", "skip\tstatus",
        "skip\treports", "ok\ttemp folder"},
       "FAIL\texports\t" + target().lacking_library + " does not export viErrCode\t"},
      {"no application running", {"doctor"}, {{"ZELKOR_SIM_SOCKET", nobody}},
       {"ok\tlibrary", "ok\texports", "ok\tapp type", "FAIL\tconnection", "skip\tidentity", "skip\tstatus",
        "skip\treports", "ok\ttemp folder"},
       "FAIL\tconnection\tthe application is not running (no Zelkor_Alder server)\tstart the Zelkor application"},
      {"no temporary folder", {"doctor"}, {{"TMPDIR", missing_folder.string()}},
       {"ok\tlibrary", "ok\texports", "ok\tapp type", "ok\tconnection", "ok\tidentity", "ok\tstatus", "ok\treports",
        "FAIL\ttemp folder"},
       "FAIL\ttemp folder\tcould not make a temporary folder in " + target_path(missing_folder) + ": "},
  };
  for (Case& c : cases) {
    if (target().windows()) c.chain.push_back("ok\tconsole");
    const ProcessResult r = cli->run(c.args, c.env);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(states(r.out), c.chain) << c.name << "\n" << r.out;
    std::string broken;
    for (const std::string& line : lines_of(r.out)) {
      if (line.starts_with("FAIL")) broken = line;
    }
    EXPECT_TRUE(broken.starts_with(c.broken_line)) << c.name << "\n" << broken;
    const std::string link = c.broken_line.substr(5, c.broken_line.find('\t', 5) - 5);
    EXPECT_EQ(r.err, "# broken: " + link + "\n") << c.name;
  }
}

}  // namespace
}  // namespace vantrel::testing
