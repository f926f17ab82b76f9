// The vantrel program end to end: its command line, start-up failures and
// the idn and raw subcommands, with exact output and exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "vantrel_cli.hpp"
#include "version.hpp"

namespace vantrel::testing {
namespace {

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
      // An empty path would load the program itself.
      {{"--library", "", "idn"}, "--library: the path is empty"},
      // An empty value attached is the value, not a reason to take the next argument.
      {{"--library=", "idn"}, "--library: the path is empty"},
      {{"idn", "--library="}, "--library: the path is empty"},
      {{"--timeout=", "idn"}, "--timeout: expected a whole number of seconds, 0 or more; got nothing"},
  };
  for (const auto& c : cases) {
    // A library path that would fail to load shows that nothing was loaded.
    auto r = run_vantrel(c.args, {{"VANTREL_LIBRARY", "/nonexistent/lib.so"}});
    EXPECT_EQ(r.status, 2) << c.in_stderr;
    EXPECT_EQ(r.out, "") << c.in_stderr;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not load"), std::string::npos) << r.err;
  }
}

// Check that the limits of the counting subcommands' requests are usage
// errors of the options as the command line names them, refused before
// anything is loaded.
TEST(CliCommandLine, LimitsOfTheCountsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"summarize", "--by", "A", "--by", "B", "--by", "C", "--by", "D", "--by", "E"},
       "--by: names 5 columns; at most 4 can be counted at once"},
      {{"summarize", "--top", "101"}, "--top: 101 is not from 1 to 100"},
      {{"summarize", "--top", "0"}, "--top: 0 is not from 1 to 100"},
      {{"compare", "base.csv", "--top", "0"}, "--top: 0 is not from 1 to 100"},
      {{"compare", "base.csv", "--by", "A", "--by", "B", "--by", "C", "--by", "D", "--by", "E"},
       "--by: names 5 columns; at most 4 can be counted at once"},
      {{"intervals", "--bins", "201"}, "--bins: 201 is not from 1 to 200"},
  };
  for (const auto& c : cases) {
    // A library path that would fail to load shows that nothing was loaded.
    auto r = run_vantrel(c.args, {{"VANTREL_LIBRARY", "/nonexistent/lib.so"}});
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err + "\nRun with --help for more information.\n");
  }
}

// Check that a name the command line does not know is said plainly, with the
// nearest known one; a missing subcommand keeps the parser's own words.
TEST(CliCommandLine, UnknownNamesAreAnsweredWithTheNearest) {
  const std::string see_help = "\nRun with --help for more information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"opne", "x.zcap"}, "Error: unknown subcommand 'opne'; did you mean 'open'?\n"},
      {{"transaction"}, "Error: unknown subcommand 'transaction'; did you mean 'transactions'?\n"},
      {{"export-imag", "x.png"}, "Error: unknown subcommand 'export-imag'; did you mean 'export-image'?\n"},
      {{"wait"}, "Error: unknown subcommand 'wait'; did you mean 'wait-capture'?\n"},
      {{"export", "x.csv"}, "Error: unknown subcommand 'export'" + see_help},
      {{"--timeout", "5", "xyzzy"}, "Error: unknown subcommand 'xyzzy'" + see_help},
      {{"idn", "--timout", "5"}, "Error: unknown option '--timout'; did you mean '--timeout'?\n"},
      {{"--timout", "5", "idn"}, "Error: unknown option '--timout'; did you mean '--timeout'?\n"},
      {{"--librar=x.so", "idn"}, "Error: unknown option '--librar'; did you mean '--library'?\n"},
      {{"export-image", "x.png", "--sty"}, "Error: unknown option '--sty'; did you mean '--stay'?\n"},
      // Another subcommand's option is not offered.
      {{"open", "--stya", "x.zcap"}, "Error: unknown option '--stya'" + see_help},
      // Nor is the option hidden from the help that the build prints the documents with.
      {{"--print-doc", "man", "idn"}, "Error: unknown option '--print-doc'" + see_help},
      {{}, "A subcommand is required" + see_help},
      {{"idn", "extra"}, "The following argument was not expected: extra" + see_help},
  };
  for (const auto& c : cases) {
    // A library path that would fail to load shows that nothing was loaded.
    auto r = run_vantrel(c.args, {{"VANTREL_LIBRARY", "/nonexistent/lib.so"}});
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CliCommandLine, HelpAndVersion) {
  auto version = run_vantrel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vantrel " + std::string(program_version) + " (commit " + std::string(program_commit) + ")\n");

  auto help = run_vantrel({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"Drive a running Zelkor application over Vantrel", "vantrel", "LIBRARY",
                           "Path to the client library. Falls back to VANTREL_LIBRARY, then the platform default name",
                           "Which application to connect to. Defaults to the library's own default",
                           "Seconds to wait for one command. Raise it for a large *FILE:LOAD", "Print the instrument identity",
                           "Send a command verbatim and print any reply"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  // Value names and defaults as the options declare them.
  for (const auto& [args, text] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--help"}, "--timeout TIMEOUT=30 "},
           {{"transactions", "--help"}, "--offset OFFSET=0 "},
           {{"transactions", "--help"}, "--limit LIMIT=0 "},
           {{"wait-capture", "--help"}, "--timeout TIMEOUT=30 "}}) {
    auto r = run_vantrel(args);
    EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
  }
  auto raw_help = run_vantrel({"raw", "--help"});
  EXPECT_EQ(raw_help.status, 0);
  EXPECT_NE(raw_help.out.find("The full command, for example '*LA:CAPTURE:STATUS?'"), std::string::npos);
}

// Check that the help of every subcommand keeps each help text the
// subcommand's description and options have always had, names the global
// options, and ends with examples of the subcommand.
TEST(CliCommandLine, EverySubcommandsHelpHasItsTextsAndExamples) {
  const char* const source = "Which report to read. Omitted, the open page is detected";
  const char* const filter =
      "Keep rows where a column contains text, as Column=text. Repeat to require several at once; omit Column= to "
      "search every field";
  struct Case {
    const char* subcommand;
    std::vector<const char*> texts;
  } cases[] = {
      {"idn", {"Print the instrument identity"}},
      {"open", {"Open a saved capture file", "PATH TEXT REQUIRED          Capture file to open"}},
      {"export-image",
       {"Screenshot the waveform area to an image file, optionally centred on a frame found by cursor search",
        "File to write; the extension chooses the format, e.g. shot.png",
        "One step of the walk from the capture start, repeatable: time:<[+|-]t>, "
        "edge:<signal>:<rising|falling|either>[:<nth>][:before], the signal being its channel-list name such as "
        "CLK(0) or BUS_QSPI(0), value:<label>=<value>[:<nth>][:before], "
        "pulse:<label>:<high|low|either>:<longer_than|shorter_than|at_least|at_most|exactly>:<t>[:<nth>][:before]",
        "Horizontal scale such as 1us, rounded up to the next 1-2-5 step",
        "Leave the view on the frame that was shot instead of putting it back"}},
      {"close", {"Close open pages, freeing room for another open", "Close every page instead of only the one in front"}},
      {"transactions",
       {"Print a page of decoded transactions as TSV", "First row to print, counting from zero",
        "Rows to print. Capped by the adapter; 0 means the maximum", filter,
        "Drop annotation rows such as `** Capture Stopped`", source}},
      {"summarize", {source}},
      {"intervals", {source}},
      {"compare", {source}},
      {"export-report",
       {"Write the whole open report to a file, as CSV or text", "File to write; .csv gives CSV, anything else text",
        "Which report to write. Omitted, the open page is detected", "Drop the timestamp column",
        "Write timestamps in seconds. Ignored when the report shows absolute capture dates rather than time from the "
        "trigger",
        "Drop the header row"}},
      {"start-capture", {"Begin a capture with the settings the application already holds"}},
      {"stop-capture", {"End the capture in progress"}},
      {"capture-status", {"Print where the capture has got to"}},
      {"wait-capture",
       {"Block until the application goes idle, then print where it ended up", "Seconds to wait before giving up"}},
      {"raw", {"Send a command verbatim and print any reply", "The full command, for example '*LA:CAPTURE:STATUS?'"}},
      {"doctor", {"Check each link from vantrel to the application"}},
  };
  for (const auto& c : cases) {
    auto help = run_vantrel({c.subcommand, "--help"});
    EXPECT_EQ(help.status, 0) << c.subcommand;
    for (const char* text : c.texts) EXPECT_NE(help.out.find(text), std::string::npos) << c.subcommand << ": " << text;
    EXPECT_NE(help.out.find("Global options, before or after the subcommand: --library LIBRARY, --app-type APP_TYPE, "
                            "--timeout TIMEOUT, --trace FILE, --json"),
              std::string::npos)
        << help.out;
    const std::size_t examples = help.out.find("\nExamples:\n  vantrel ");
    ASSERT_NE(examples, std::string::npos) << help.out;
    EXPECT_NE(help.out.find(std::string(" ") + c.subcommand, examples), std::string::npos) << help.out;
  }
}

// A copy of vantrel whose RUNPATH (on Windows, whose folder) finds no client
// library under the default name.
class IsolatedVantrel {
 public:
  IsolatedVantrel() {
    dir_ = std::filesystem::temp_directory_path() / ("vantrel-isolated-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::copy_file(target().vantrel, path());
  }
  ~IsolatedVantrel() { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "bin" / std::filesystem::path(target().vantrel).filename()).string(); }

 private:
  std::filesystem::path dir_;
};

TEST(CliStartUp, MissingExportIsReportedInFourLines) {
  IsolatedVantrel isolated;
  ProcessOptions options;
  options.env = {{"VANTREL_LIBRARY", target().lacking_library}, {"LD_LIBRARY_PATH", std::nullopt}};
  auto r = run_on_target(isolated.path(), {"idn"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: could not load the Vantrel client library\n\nCaused by:\n"
                   "    the Vantrel client library at " + target().lacking_library + " does not export viErrCode\n");
}

// The loader's message for a library that is not there: dlerror()'s without the file's name,
// which the error names once already, or on Windows the system's message for
// ERROR_MOD_NOT_FOUND, whose words differ between Windows and wine, with the code.
bool says_not_found(const std::string& message) {
  if (target().windows()) return message.ends_with(" (error 126)");
  return message == "cannot open shared object file: No such file or directory";
}

// The loader's own message, the last cause of a failure to load, or "" when there is none.
std::string loader_message(const std::string& err) {
  const std::string marker = "\n    1: ";
  const std::size_t cause = err.find(marker);
  if (cause == std::string::npos) return "";
  const std::size_t end = err.find('\n', cause + marker.size());
  if (end == std::string::npos) return "";
  return err.substr(cause + marker.size(), end - cause - marker.size());
}

// What every failure to load a library ends with: where the user can name another.
const std::string library_remedy = "\npass --library PATH or set VANTREL_LIBRARY\n";

TEST(CliStartUp, ABareLibraryNameIsNotLookedForInTheWorkingDirectory) {
  // A library planted in the folder vantrel is started from must not load:
  // it would be found there, and fail for its missing export.
  const std::string name = target().windows() ? "planted.dll" : "libplanted.so";
  const auto dir = std::filesystem::temp_directory_path() / ("vantrel-planted-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(target().lacking_library, dir / name);
  ProcessOptions options;
  options.env = {{"VANTREL_LIBRARY", std::nullopt}, {"LD_LIBRARY_PATH", std::nullopt}};
  options.working_directory = dir.string();
  auto r = run_on_target(target().vantrel, {"--library", name, "idn"}, options);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(says_not_found(loader_message(r.err))) << r.err;
  EXPECT_TRUE(r.err.ends_with(library_remedy)) << r.err;
}

TEST(CliStartUp, UnloadableLibraryShowsBothCausesNumbered) {
  const std::string path = target().windows() ? "C:\\nonexistent\\Vantrel64.dll" : "/nonexistent/libVantrel64.so";
  auto r = run_vantrel({"--library", path, "idn"}, {{"VANTREL_LIBRARY", target().lacking_library}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string loader = loader_message(r.err);
  EXPECT_TRUE(says_not_found(loader)) << r.err;
  EXPECT_EQ(r.err, "Error: could not load the Vantrel client library\n\nCaused by:\n"
                   "    0: could not load the Vantrel client library from " + path + ": " + loader + "\n"
                   "    1: " + loader + "\n" + library_remedy);
}

// Check that a library path in scripts that no one code page holds reaches the loader and
// the message whole, given by --library or by VANTREL_LIBRARY.
TEST(CliStartUp, LibraryPathsInAnyScriptShowAsGiven) {
  const std::string folder = "Gr\u00FC\u00DFe-\u03A9\u03BC\u03AD\u03B3\u03B1-\u65E5\u672C-\U0001F600";
  const std::string path = target().windows() ? "C:\\nonexistent\\" + folder + "\\Vantrel64.dll"
                                              : "/nonexistent/" + folder + "/libVantrel64.so";
  // A copy that finds no library by the default name, which would be tried after the variable's.
  IsolatedVantrel isolated;
  ProcessOptions by_option, by_variable;
  by_option.env = {{"VANTREL_LIBRARY", std::nullopt}};
  by_variable.env = {{"VANTREL_LIBRARY", path}, {"LD_LIBRARY_PATH", std::nullopt}};
  const ProcessResult runs[] = {
      run_on_target(isolated.path(), {"--library", path, "idn"}, by_option),
      run_on_target(isolated.path(), {"idn"}, by_variable),
  };
  for (const ProcessResult& r : runs) {
    EXPECT_EQ(r.status, 1);
    const std::string loader = loader_message(r.err);
    EXPECT_TRUE(says_not_found(loader)) << r.err;
    EXPECT_TRUE(r.err.starts_with("Error: could not load the Vantrel client library\n\nCaused by:\n"
                                  "    0: could not load the Vantrel client library from " + path + ": " + loader + "\n"))
        << r.err;
  }
}

// What a terminal shows of `output`: without its control sequences (a console of wine's draws
// with them), carriage returns and blanks (which it may draw as cursor moves).
std::string shown(const std::string& output) {
  std::string text;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      for (i += 2; i < output.size() && !(output[i] >= '@' && output[i] <= '~'); ++i) {
      }
    } else if (output[i] != '\r' && output[i] != ' ') {
      text += output[i];
    }
  }
  return text;
}

// Check that text in other scripts than Latin shows on a terminal as it was written (on
// Windows a console, whose code page would otherwise turn UTF-8 into other characters).
TEST(CliConsole, TextShowsOnATerminalAsWritten) {
  ProcessOptions options;
  options.terminal = true;
  const auto r = run_on_target(target().vantrel, {"--app-type", "\u03A9\u00B5", "idn"}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(shown(r.out).find("--app-type:\u03A9\u00B5notin{alder,"), std::string::npos) << r.out;
}

// A simulated application for one test, and vantrel runs pointed at it.
class CliAgainstSim : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = SimCli::start();
    ASSERT_TRUE(started) << started.error();
    cli_.emplace(std::move(*started));
  }
  // The simulated library is found by its bare name, as users' runs find it.
  ProcessResult run(std::vector<std::string> args) { return cli_->run(std::move(args), {{"VANTREL_LIBRARY", std::nullopt}}); }
  void arm(const std::string& fault) { ASSERT_EQ(run({"raw", "*SIM:FAULT " + fault}).status, 0) << fault; }

  std::optional<SimCli> cli_;
};

const std::string identity = "Zelkor,LA-Sim,SIM0001,1.0";

// Check that a VANTREL_LIBRARY that does not load, after which the default
// name does, is said once on standard error, with why, and the run goes on;
// and that one that loads is used without a word.
TEST_F(CliAgainstSim, AVariableLibraryThatDoesNotLoadIsToldOf) {
  const std::string missing = target().windows() ? "C:\\nonexistent\\Vantrel64.dll" : "/nonexistent/libVantrel64.so";
  const std::string using_default = std::string("); using ") + (target().windows() ? "Vantrel64.dll" : "libVantrel64.so") + "\n";
  for (const std::string& json : {std::string(), std::string("--json")}) {
    std::vector<std::string> args{"idn"};
    if (!json.empty()) args.push_back(json);
    auto r = cli_->run(args, {{"VANTREL_LIBRARY", missing}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(identity), std::string::npos) << r.out;
    const std::string prefix = "warning: VANTREL_LIBRARY=" + missing + " could not be loaded (";
    ASSERT_TRUE(r.err.starts_with(prefix) && r.err.ends_with(using_default)) << r.err;
    const std::string reason = r.err.substr(prefix.size(), r.err.size() - prefix.size() - using_default.size());
    EXPECT_TRUE(says_not_found(reason)) << reason;
  }
  auto lacking = cli_->run({"idn"}, {{"VANTREL_LIBRARY", target().lacking_library}});
  EXPECT_EQ(lacking.status, 0) << lacking.err;
  EXPECT_EQ(lacking.err, "warning: VANTREL_LIBRARY=" + target().lacking_library +
                             " could not be loaded (it does not export viErrCode" + using_default);
  EXPECT_EQ(cli_->run({"idn"}, {{"VANTREL_LIBRARY", target().sim_library}}).err, "");
}

TEST_F(CliAgainstSim, IdnAndRawPrintTheReply) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"idn"}, identity + "\n"},
      {{"raw", "*IDN?"}, identity + "\n"},
      {{"--timeout", "5", "--app-type", "alder", "idn"}, identity + "\n"},
      {{"idn", "--timeout", "5", "--app-type", "alder"}, identity + "\n"},
      {{"raw", "*FILE:CLOSE -ALL"}, ""},  // no reply: nothing printed
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Check that a relative library path with a folder in it, given by --library or by
// VANTREL_LIBRARY, names the library from the folder vantrel is started in, on Windows as
// on Linux.
TEST_F(CliAgainstSim, ARelativeLibraryPathIsTakenFromTheWorkingFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("vantrel-relative-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "other");
  const std::string name = std::filesystem::path(target().sim_library).filename().string();
  std::filesystem::copy_file(target().sim_library, dir / "other" / name);
  const std::string paths[] = {"other/" + name, target().windows() ? ".\\other\\" + name : "./other/" + name};
  for (const std::string& path : paths) {
    const ProcessResult runs[] = {
        cli_->run({"--library", path, "idn"}, {{"VANTREL_LIBRARY", std::nullopt}}, dir),
        cli_->run({"idn"}, {{"VANTREL_LIBRARY", path}}, dir),
    };
    for (const ProcessResult& r : runs) {
      EXPECT_EQ(r.status, 0) << path << ": " << r.err;
      EXPECT_EQ(r.out, identity + "\n") << path;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST_F(CliAgainstSim, FailuresAreReportedWithTheirCauses) {
  struct Case {
    const char* fault;  // armed before the run, if any
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {nullptr, {"--app-type", "birch", "idn"},
       "Error: could not connect to the application\n\nCaused by:\n    the application is not running (no Zelkor_Oak server)\n"},
      {"IDNNODATA", {"idn"}, "Error: command failed: NoReturnData\n"},
      {"BUSY 1", {"idn"}, "Error: the application is busy; retry the command\n"},
      {"SLOW 3000", {"--timeout", "1", "idn"}, "Error: command did not finish within 1s\n"},
      {"SLOW 3000", {"idn", "--timeout", "1"}, "Error: command did not finish within 1s\n"},
      {"SLOW 500", {"raw", "*IDN?", "--timeout", "0"}, "Error: command did not finish within 0ns\n"},
      {nullptr, {"raw", "*NO:SUCH:COMMAND"}, "Error: command failed: UnknownCommandError\n"},
  };
  for (const auto& c : cases) {
    if (c.fault) arm(c.fault);
    auto r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliAgainstSim, ReplyThatIsNotUtf8ShowsTheDecodingError) {
  arm("BADUTF8");
  auto r = run({"raw", "*IDN?"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: the response is not valid UTF-8: invalid utf-8 sequence of ")) << r.err;
  EXPECT_NE(r.err.find("\n\nCaused by:\n    invalid utf-8 sequence of "), std::string::npos) << r.err;
}

TEST_F(CliAgainstSim, OutputThatCannotBeWrittenIsAFailure) {
  ProcessOptions options;
  options.env = {{"ZELKOR_SIM_SOCKET", cli_->sim().address()}, {"VANTREL_LIBRARY", std::nullopt}};
  options.output_file = "/dev/full";
  const std::string lost = "Error: could not write to standard output\n\nCaused by:\n    No space left on device\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"idn"}, lost},
      {{"--json", "idn"},
       R"({"message":"could not write to standard output","kind":"output_unwritable","retryable":false,)"
       R"("reason":"No space left on device"})"
       "\n"},
      // Help and version are output too.
      {{"--help"}, lost},
      {{"--version"}, lost},
      {{"transactions", "--help"}, lost},
  };
  for (const auto& c : cases) {
    auto r = run_on_target(target().vantrel, c.args, options);
    EXPECT_EQ(r.status, 1) << c.args.front();
    EXPECT_EQ(r.err, c.err) << c.args.front();
  }
}

TEST(CliStartUpNoSim, ApplicationNotRunning) {
  auto r = run_vantrel({"idn"}, {{"ZELKOR_SIM_SOCKET", "/nonexistent/sim.sock"}, {"VANTREL_LIBRARY", std::nullopt}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: could not connect to the application\n\nCaused by:\n    the application is not running (no Zelkor_Alder server)\n");
}

}  // namespace
}  // namespace vantrel::testing
