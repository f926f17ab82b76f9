// Tests of the command trace: each record's line, and the file it is
// appended to, made private, refused when it is no file of ours, stopped
// at its limit or when a write fails.
#include "command_trace.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform_text.hpp"
#include "trace_file.hpp"
#include "utc_time.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using N = Status::Name;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Check every kind of record's members, the status and code after a
// failure, and the tool call's members.
TEST(TraceLine, EachRecord) {
  const TraceStamp stamp{1234, "2026-01-03T16:01:02.000005Z"};
  const std::string head = R"({"t":1234,"at":"2026-01-03T16:01:02.000005Z",)";
  struct Case {
    TraceEntry entry;
    std::string members;  // after the head
  } cases[] = {
      {SelectCalls{4, {0, Status(N::DllNotReady)}, 501, 5s},
       R"("op":"select","app_type":4,"result":0,"status":"DllNotReady","code":9999,"attempts":501,"us":5000000})"},
      {OpenCall{{1, std::nullopt}, false, 1500ns}, R"("op":"open","result":1,"us":1})"},
      {OpenCall{{0, std::nullopt}, true, 0ns}, R"("op":"open","result":0,"after":"timeout","us":0})"},
      {CloseCall{1, false, 2us}, R"("op":"close","result":1,"us":2})"},
      {WriteCalls{"*FILE:LOAD \"C:\\x.zcap\"", {1, std::nullopt}, 1, 3us},
       R"("op":"write","command":"*FILE:LOAD \"C:\\x.zcap\"","result":1,"attempts":1,"us":3})"},
      {PollCalls{{2, Status::from_code(1020)}, 70, 12ms},
       R"x("op":"poll","result":2,"status":"Other(1020)","code":1020,"polls":70,"us":12000})x"},
      {ReadCalls{{0, Status(N::NoReturnData)}, std::nullopt, 4096, 1, 0ns},
       R"("op":"read","result":0,"status":"NoReturnData","code":7,"buffer":4096,"attempts":1,"us":0})"},
      {ReadCalls{{5, std::nullopt}, "\t\x01\x7f\xc3\xa9", 4096, 1, 0ns},
       "\"op\":\"read\",\"result\":5,\"length\":5,\"reply\":\"\\t\\u0001\x7f\xc3\xa9\",\"buffer\":4096,"
       "\"attempts\":1,\"us\":0}"},
      {ExportWait{"/tmp/v/vantrel-page-7-0.csv", 9, 3, 412, std::nullopt, 20ms},
       R"("op":"export_wait","path":"/tmp/v/vantrel-page-7-0.csv","rows":9,"looks":3,"size":412,"us":20000})"},
      {ExportWait{"p.csv", 9, 1, 0, "could not make sense of an export file the application never finished writing",
                  30s},
       R"("op":"export_wait","path":"p.csv","rows":9,"looks":1,"size":0,)"
       R"("error":"could not make sense of an export file the application never finished writing","us":30000000})"},
      {CaptureWaitPoll{3, true, 300ms}, R"("op":"wait_poll","polls":3,"ready":true,"waited_us":300000})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace_line(c.entry, stamp, ""), head + c.members + "\n");
  }
  EXPECT_EQ(trace_line(CloseCall{1, false, 0ns}, stamp, R"(,"tool":"open_capture","id":7)"),
            head + R"("op":"close","tool":"open_capture","id":7,"result":1,"us":0})" + "\n");
}

// Check that a reply is cut to its first 512 bytes at a character's start,
// and its length is the whole reply's.
TEST(TraceLine, CutsLongRepliesAtACharacter) {
  const TraceStamp stamp{0, "x"};
  struct Case {
    std::string reply;
    std::string shown;
  } cases[] = {
      {std::string(512, 'a'), std::string(512, 'a')},
      {std::string(600, 'a'), std::string(512, 'a')},
      // 1 + 2 * 255 = 511 bytes fit; the next character would end at 513.
      {"a" + [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\xc3\xa9";
         return s;
       }(),
       "a" + [] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "\xc3\xa9";
         return s;
       }()},
      // A byte that is not UTF-8 is a character of its own.
      {std::string(511, 'a') + "\xff\xfe", std::string(511, 'a') + "\\\\xff"},
  };
  for (const Case& c : cases) {
    const std::string line = trace_line(ReadCalls{{1, std::nullopt}, c.reply, 4096, 1, 0ns}, stamp, "");
    EXPECT_NE(line.find(R"("length":)" + std::to_string(c.reply.size()) + R"(,"reply":")" + c.shown + "\","),
              std::string::npos)
        << line;
  }
}

TEST(UtcTime, IsoText) {
  using namespace std::chrono;
  EXPECT_EQ(utc_time_text(sys_days{2026y / January / 3} + 16h + 1min + 2s + 5us), "2026-01-03T16:01:02.000005Z");
  EXPECT_EQ(utc_time_text(sys_days{1999y / December / 31} + 23h + 59min + 59s + 999999us),
            "1999-12-31T23:59:59.999999Z");
}

// Check that the option wins over VANTREL_TRACE, which counts only when set
// and not empty.
TEST(TracePath, OptionThenEnvironment) {
#ifdef _WIN32
  const auto set = [](const char* value) { _putenv_s("VANTREL_TRACE", value); };
#else
  const auto set = [](const char* value) { ::setenv("VANTREL_TRACE", value, 1); };
#endif
  set("from-env.jsonl");
  EXPECT_EQ(trace_path(std::string("given.jsonl")), std::filesystem::path("given.jsonl"));
  EXPECT_EQ(trace_path(std::nullopt), std::filesystem::path("from-env.jsonl"));
  set("");
  EXPECT_EQ(trace_path(std::nullopt), std::nullopt);
}

// Check that a trace goes on at the end of what a file already holds, and
// that a file it makes is private to its user.
TEST(CommandTrace, AppendsToAFileMadePrivate) {
  testing::TraceFile first;
  ASSERT_TRUE(first.trace);
  first.trace->record(CloseCall{1, false, 0ns});
#ifndef _WIN32
  struct stat status {};
  ASSERT_EQ(stat(first.path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
  first.trace.reset();
  auto again = CommandTrace::open(first.path, {});
  ASSERT_TRUE(again) << again.error();
  again->record(OpenCall{{1, std::nullopt}, false, 0ns});
  EXPECT_EQ(first.lines(), (std::vector<std::string>{R"({"op":"close","result":1,"us":0})",
                                                     R"({"op":"open","result":1,"us":0})"}));
}

// Check that what is no file of ours to write is refused with the warning
// that tracing is off, and nothing is made.
TEST(CommandTrace, RefusesWhatIsNoFileToAppendTo) {
  auto folder = private_temp_dir();
  ASSERT_TRUE(folder);
  const std::filesystem::path dir = (*folder)->path();
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {
#ifdef _WIN32
      {dir / "missing" / "t.jsonl", ""},
      {dir / "folder", ""},
#else
      {dir / "missing" / "t.jsonl", "No such file or directory"},
      {dir / "folder", "Is a directory"},
      {dir / "fifo", "it is a FIFO"},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif
  for (const Case& c : cases) {
    auto trace = CommandTrace::open(c.path, {});
    ASSERT_FALSE(trace) << c.path;
    const std::string start = "could not open the trace file " + path_text(c.path) + ": ";
    EXPECT_TRUE(trace.error().starts_with(start)) << trace.error();
    EXPECT_TRUE(trace.error().ends_with(c.reason + "; tracing is off")) << trace.error();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::filesystem::remove(dir / "folder");
  std::filesystem::remove(dir / "fifo");
}

// Check that a trace stops at its limit with a last line that says so, warns
// once, and writes nothing more; and that a file already at its limit is
// not traced to at all.
TEST(CommandTrace, StopsAtItsLimit) {
  constexpr std::uint64_t limit = 4096;
  testing::TraceFile trace(limit);
  ASSERT_TRUE(trace.trace);
  for (int i = 0; i < 200; ++i) trace.trace->record(WriteCalls{"*IDN?", {1, std::nullopt}, 1, 0ns});
  EXPECT_TRUE(trace.trace->stopped());
  const std::string text = file_text(trace.path);
  EXPECT_LE(text.size(), limit);
  const auto lines = trace.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], R"({"op":"write","command":"*IDN?","result":1,"attempts":1,"us":0})");
  EXPECT_EQ(lines.back(), R"({"op":"stopped","reason":"the trace file reached its limit of 4 KiB"})");
  EXPECT_EQ(trace.warnings, std::vector<std::string>{"the trace file " + path_text(trace.path) +
                                                      " reached its limit of 4 KiB; tracing stops"});

  auto full = CommandTrace::open(trace.path, {}, limit);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(),
            "the trace file " + path_text(trace.path) + " already holds its limit of 4 KiB; tracing is off");
  EXPECT_EQ(file_text(trace.path), text);
}

#ifndef _WIN32
// Check that a write that fails (a file that may grow no further, as on a
// full disk) stops the trace after one warning, the traced work going on.
TEST(CommandTrace, StopsWhenAWriteFails) {
  testing::TraceFile trace;
  ASSERT_TRUE(trace.trace);
  trace.trace->record(CloseCall{1, false, 0ns});
  const auto size = std::filesystem::file_size(trace.path);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = size;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  trace.trace->record(CloseCall{1, false, 0ns});
  trace.trace->record(CloseCall{1, false, 0ns});
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(trace.trace->stopped());
  EXPECT_EQ(trace.warnings, std::vector<std::string>{"could not write to the trace file " + path_text(trace.path) +
                                                      ": File too large; tracing stops"});
  EXPECT_EQ(std::filesystem::file_size(trace.path), size);
}
#endif

}  // namespace
}  // namespace vantrel
