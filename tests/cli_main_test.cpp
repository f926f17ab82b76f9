// The vantrel program end to end: its command line, start-up failures and
// the idn and raw subcommands, with exact output and exit status.
#include <gtest/gtest.h>

#include "run_process.hpp"

namespace vantrel::testing {
namespace {

ProcessResult vantrel(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {}) {
  args.insert(args.begin(), VANTREL_PATH);
  ProcessOptions options;
  options.env = std::move(env);
  return run_process(args, options);
}

TEST(CliCommandLine, UsageErrorsExitTwoBeforeAnythingIsLoaded) {
  struct Case {
    std::vector<std::string> args;
    const char* in_stderr;
  } cases[] = {
      {{}, "subcommand"},
      {{"bogus"}, "subcommand"},
      {{"--app-type", "oak", "idn"}, "{alder,cedar,elm,fir,larch,aspen,birch}"},
      {{"idn", "--timeout", "-1"}, "--timeout"},
      {{"idn", "--timeout", "1.5"}, "--timeout"},
      {{"raw"}, "COMMAND"},
      {{"idn", "--frobnicate"}, "--frobnicate"},
  };
  for (const auto& c : cases) {
    // A library path that would fail to load shows that nothing was loaded.
    auto r = vantrel(c.args, {{"VANTREL_LIBRARY", "/nonexistent/lib.so"}});
    EXPECT_EQ(r.status, 2) << c.in_stderr;
    EXPECT_EQ(r.out, "") << c.in_stderr;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not load"), std::string::npos) << r.err;
  }
}

TEST(CliCommandLine, HelpAndVersion) {
  auto version = vantrel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "2.1.0\n");

  auto help = vantrel({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"Drive a running Zelkor application over Vantrel", "vantrel", "LIBRARY",
                           "Path to the client library. Falls back to VANTREL_LIBRARY, then the platform default name",
                           "Which application to connect to. Defaults to the library's own default",
                           "Seconds to wait for one command. Raise it for a large *FILE:LOAD", "Print the instrument identity",
                           "Send a command verbatim and print any reply"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  auto raw_help = vantrel({"raw", "--help"});
  EXPECT_EQ(raw_help.status, 0);
  EXPECT_NE(raw_help.out.find("The full command, for example '*LA:CAPTURE:STATUS?'"), std::string::npos);
}

TEST(CliStartUp, MissingExportIsReportedInFourLines) {
  auto r = vantrel({"idn"}, {{"VANTREL_LIBRARY", LOADER_TEST_LACKING_LIBRARY}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("Error: could not load the Vantrel client library\n\nCaused by:\n"
                               "    the Vantrel client library at ") +
                       LOADER_TEST_LACKING_LIBRARY + " does not export viErrCode\n");
}

TEST(CliStartUp, UnloadableLibraryShowsBothCausesNumbered) {
  const std::string path = "/nonexistent/libVantrel64.so";
  const std::string dl = path + ": cannot open shared object file: No such file or directory";
  auto r = vantrel({"--library", path, "idn"}, {{"VANTREL_LIBRARY", LOADER_TEST_LACKING_LIBRARY}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: could not load the Vantrel client library\n\nCaused by:\n"
                   "    0: could not load the Vantrel client library from " + path + ": " + dl + "\n"
                   "    1: " + dl + "\n");
}

}  // namespace
}  // namespace vantrel::testing
