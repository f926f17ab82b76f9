// Tests of reading an export file while the application writes it: when it
// counts as complete, on virtual time, and how it is read, through a file
// whose bytes the test scripts.
#include "export_file.hpp"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "expected_matchers.hpp"
#include "export_text.hpp"
#include "fake_visa.hpp"
#include "scripted_file.hpp"
#include "whole_report.hpp"

namespace vantrel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using testing::FailsWith;
using testing::FakeClock;
using testing::HasValue;
using testing::E;
using testing::scripted_file;
using testing::scripted_look;

using Cells = std::vector<std::string>;

// What a visitor was handed, as owned text; `made` counts the visitors made.
struct Collected {
  Cells headers;
  std::vector<Cells> rows;
  void header(const std::vector<std::string>& names) { headers = names; }
  void row(Row row) { rows.emplace_back(row.begin(), row.end()); }
  friend bool operator==(const Collected&, const Collected&) = default;
};

// What the whole-text parser reads in `text`.
Collected parsed(const std::string& text) {
  const testing::Report report = testing::parse_export(text);
  Collected out{report.headers, {}};
  for (Row row : report.rows) out.rows.emplace_back(row.begin(), row.end());
  return out;
}

constexpr FilePolls every_10ms{milliseconds(10), milliseconds(10)};
const std::filesystem::path any_path = "export.csv";

std::expected<ReadExport<Collected>, Error> wait(FakeClock& clock, milliseconds timeout, FilePolls polls,
                                                 std::uint64_t rows, const FileReader& file) {
  return wait_for_file(clock, timeout, polls, rows, file, any_path, [] { return Collected{}; });
}

// Check the completion rule: two successive successful reads of the same
// non-zero length, one poll apart, within the time limit.
TEST(WaitForFile, Reads) {
  struct {
    std::vector<std::optional<std::string>> reads;  // the last one repeats
    milliseconds timeout;
    std::optional<std::string> text;  // absent: gave up
    std::size_t reads_made;
  } cases[] = {
      {{"ab"}, milliseconds(30000), "ab", 2},
      {{std::nullopt, "ab", "ab"}, milliseconds(30000), "ab", 3},
      {{"a", std::nullopt, "a", "a"}, milliseconds(30000), "a", 4},
      {{"a", "ab", "abc", "abc"}, milliseconds(30000), "abc", 4},
      {{""}, milliseconds(25), std::nullopt, 4},
      {{std::nullopt}, milliseconds(25), std::nullopt, 4},
      {{"a", "ab", "abc", "abcd", "abcde"}, milliseconds(25), std::nullopt, 4},
      {{"ab"}, milliseconds(0), std::nullopt, 1},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    std::size_t made = 0;
    const FileReader file = scripted_file([&] { return c.reads[std::min(made++, c.reads.size() - 1)]; });
    auto got = wait(clock, c.timeout, every_10ms, 0, file);
    EXPECT_EQ(made, c.reads_made) << ::testing::PrintToString(c.reads);
    if (c.text) {
      ASSERT_THAT(got, HasValue()) << ::testing::PrintToString(c.reads);
      EXPECT_EQ(got->visitor, parsed(*c.text));
    } else {
      EXPECT_THAT(got, FailsWith("could not make sense of an export file the application never finished writing"));
    }
    EXPECT_EQ(clock.state->sleeps, std::vector<std::chrono::nanoseconds>(made - 1, milliseconds(10)));
  }
}

// Check the rows a file must hold before it is taken for finished, on
// virtual time: a file that stops changing between chunks or within its last
// line is waited for, one that stays short fails after the quiet period (or
// the time limit), and one that holds them all but is not UTF-8 fails at once.
TEST(WaitForFile, RowsTheFileMustHold) {
  const std::string header = "Timestamp,Data,\r\n";
  const auto rows = [&](int count, std::string tail = "") {
    std::string text = header;
    for (int i = 0; i < count; ++i) text += E(std::to_string(i) + " ns") + "," + E("0x" + std::to_string(i)) + "\r\n";
    return text + tail;
  };
  // Each state of the file, read this many times in turn; the last one stays.
  using States = std::vector<std::pair<std::string, std::size_t>>;
  struct {
    const char* what;
    States states;
    milliseconds timeout;
    std::variant<std::string, const char*> outcome;  // the text read, or the error's message
    milliseconds waited;
  } cases[] = {
      {"chunks with pauses longer than a poll", {{rows(1), 5}, {rows(2), 30}, {rows(3), 1}}, milliseconds(30000), rows(3),
       milliseconds(360)},
      {"pauses shorter than the quiet period", {{rows(1), 150}, {rows(2), 199}, {rows(3), 1}}, milliseconds(30000),
       rows(3), milliseconds(3500)},
      {"a last row half-written", {{rows(2, E("2 ns") + ",=\"0"), 3}, {rows(3), 1}}, milliseconds(30000), rows(3),
       milliseconds(40)},
      {"a last row without its line feed, staying so", {{rows(2, E("2 ns") + "," + E("0x2")), 1}}, milliseconds(30000),
       rows(2, E("2 ns") + "," + E("0x2")), milliseconds(2000)},
      {"an unfinished mark after the last row", {{rows(2, "\xff"), 3}, {rows(3), 1}}, milliseconds(30000), rows(3),
       milliseconds(40)},
      {"an unfinished mark, staying past the time limit", {{rows(4, "\xff"), 1}}, milliseconds(500),
       "could not make sense of an export file the application never finished writing", milliseconds(500)},
      {"an unfinished mark overwritten before the file is seen to grow",
       {{rows(3, "\xff"), 3}, {rows(3, "3"), 1}, {rows(4, "\xff"), 1}}, milliseconds(500),
       "could not make sense of an export file the application never finished writing", milliseconds(500)},
      {"more rows than the report", {{rows(4), 1}}, milliseconds(30000), rows(4), milliseconds(10)},
      {"short, staying so", {{rows(2), 1}}, milliseconds(30000),
       "could not make sense of an export file with fewer rows than the report", milliseconds(2000)},
      {"short, staying so past the time limit", {{rows(2), 1}}, milliseconds(500),
       "could not make sense of an export file with fewer rows than the report", milliseconds(500)},
      {"short and changing at the time limit", {{rows(1), 50}, {rows(2), 1}}, milliseconds(500),
       "could not make sense of an export file the application never finished writing", milliseconds(500)},
      {"short and not UTF-8", {{rows(1, "\xff\r\n"), 1}}, milliseconds(30000),
       "could not make sense of an export file with fewer rows than the report", milliseconds(2000)},
      {"whole and not UTF-8", {{rows(2, "=\"\xff\"\r\n"), 1}}, milliseconds(30000),
       "the response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 51", milliseconds(10)},
      {"whole, the last line not UTF-8", {{rows(3, "=\"\xc3"), 1}}, milliseconds(30000),
       "the response is not valid UTF-8: incomplete utf-8 byte sequence from index 67", milliseconds(2000)},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    std::size_t state = 0, reads_of_state = 0;
    const FileReader file = scripted_file([&]() -> std::optional<std::string> {
      if (reads_of_state == c.states[state].second && state + 1 < c.states.size()) {
        ++state;
        reads_of_state = 0;
      }
      ++reads_of_state;
      return c.states[state].first;
    });
    auto got = wait(clock, c.timeout, every_10ms, 3, file);
    if (const auto* text = std::get_if<std::string>(&c.outcome)) {
      ASSERT_THAT(got, HasValue()) << c.what;
      EXPECT_EQ(got->visitor, parsed(*text)) << c.what;
    } else {
      EXPECT_THAT(got, FailsWith(std::get<const char*>(c.outcome))) << c.what;
    }
    EXPECT_EQ(clock.state->now, c.waited) << c.what;
  }
}

// Check how often the file is looked at: soon again after it grew, and at
// most every other first interval while it is missing or lacks rows.
TEST(WaitForFile, LooksSoonAfterTheFileGrew) {
  const std::vector<std::optional<std::string>> looks = {
      std::nullopt, std::nullopt, std::nullopt, "H\n", "H\n", "H\n", "H\n" + E("a") + "\n", "H\n" + E("a") + "\n"};
  FakeClock clock;
  std::size_t made = 0;
  const FileReader file = scripted_file([&] { return looks[std::min(made++, looks.size() - 1)]; });
  auto got = wait(clock, milliseconds(30000), {microseconds(250), milliseconds(1)}, 1, file);
  ASSERT_THAT(got, HasValue());
  EXPECT_EQ(got->visitor, parsed("H\n" + E("a") + "\n"));
  EXPECT_EQ(clock.state->sleeps, (std::vector<std::chrono::nanoseconds>{
                                     microseconds(250), microseconds(500), microseconds(500), microseconds(250),
                                     microseconds(500), microseconds(500), microseconds(250)}));
}

// Check that every look at the file is told as it happens: the time waited,
// the size found (0 while there is no file), and the rows read of it against
// the rows it is to hold.
TEST(WaitForFile, TellsEachLook) {
  const std::vector<std::optional<std::string>> looks = {std::nullopt, "H\n", "H\n" + E("a") + "\n",
                                                         "H\n" + E("a") + "\n" + E("b") + "\n"};
  FakeClock clock;
  std::size_t made = 0;
  const FileReader file = scripted_file([&] { return looks[std::min(made++, looks.size() - 1)]; });
  using Told = std::tuple<std::chrono::nanoseconds, std::uint64_t, std::uint64_t, std::uint64_t>;
  std::vector<Told> told;
  auto got = wait_for_file(
      clock, milliseconds(30000), every_10ms, 2, file, any_path, [] { return Collected{}; },
      FileWatch{[&](const ExportLook& look) { told.emplace_back(look.waited, look.size, look.rows_read, look.rows); },
                {}});
  ASSERT_THAT(got, HasValue());
  EXPECT_EQ(told, (std::vector<Told>{{milliseconds(0), 0, 0, 2},
                                     {milliseconds(10), 2, 0, 2},
                                     {milliseconds(20), 7, 1, 2},
                                     {milliseconds(30), 12, 2, 2},
                                     {milliseconds(40), 12, 2, 2}}));
}

// Check that a stop asked for while a wait is told of its looks ends it at
// the next sleep, with nothing more looked at.
TEST(WaitForFile, EndsWhenStopped) {
  const std::vector<std::optional<std::string>> looks = {std::nullopt, "H\n", "H\n" + E("a") + "\n"};
  FakeClock clock;
  std::size_t made = 0;
  const FileReader file = scripted_file([&] { return looks[std::min(made++, looks.size() - 1)]; });
  std::stop_source stop;
  std::size_t seen = 0;
  const FileWatch watch{[&](const ExportLook&) {
                          if (++seen == 3) stop.request_stop();
                        },
                        stop.get_token()};
  auto got = wait_for_file(clock, milliseconds(30000), every_10ms, 1, file, any_path, [] { return Collected{}; },
                           watch);
  EXPECT_THAT(got, FailsWith("the call was cancelled"));
  EXPECT_EQ(seen, 3u);
  EXPECT_EQ(clock.state->now, milliseconds(30));
}

// An export of `count` rows whose cells are `width` bytes of text each.
std::string export_text(std::size_t count, std::size_t width = 8) {
  std::string text = "Timestamp,Data,\r\n";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += E(n + std::string(width - std::min(width, n.size()), 'x')) + "," + E("0x" + n) + "\r\n";
  }
  return text;
}

// Check that a file read while it grows is read about once, however often it
// is looked at: the lines its line feeds end are not read again.
TEST(GrowingExport, ReadsEachLineOnce) {
  const auto text = std::make_shared<const std::string>(export_text(20000));
  std::size_t read = 0;
  // The file as a look finds it `size` bytes long, its reads counted.
  const auto look = [&](std::uint64_t size) {
    OpenedFile file = scripted_look(text, size);
    file.read = [&, serve = file.read](std::uint64_t offset, std::span<char> into) {
      read += into.size();
      return serve(offset, into);
    };
    return file;
  };
  const auto make = [] { return Collected{}; };
  GrowingExport growing(make);
  for (std::size_t size = 997; size < text->size(); size += 997) {
    ASSERT_EQ(growing.read_to(look(size)), ReadUpTo::GoesOn);
  }
  ASSERT_EQ(growing.read_to(look(text->size())), ReadUpTo::Ends);
  auto got = std::move(growing).finish();
  ASSERT_THAT(got, HasValue());
  EXPECT_EQ(got->visitor, parsed(*text));
  EXPECT_LT(read, text->size() + text->size() / 10);
}

// Check the lines that outgrow one piece of the file, where decoding stops in
// a file of many pieces, and a file found shorter than what was read of it,
// which is read again from its start to a visitor made afresh.
TEST(GrowingExport, LongLinesErrorsAndFilesWrittenAnew) {
  const std::string long_row = E(std::string(700 * 1024, 'a')) + "," + E("b") + "\r\n";
  const auto many = std::make_shared<const std::string>(export_text(30000) + long_row + E("tail"));
  std::size_t made = 0;
  const auto make = [&] {
    ++made;
    return Collected{};
  };
  {
    GrowingExport growing(make);
    ASSERT_EQ(growing.read_to(scripted_look(many, many->size() / 3)), ReadUpTo::GoesOn);
    ASSERT_EQ(growing.read_to(scripted_look(many, many->size())), ReadUpTo::Ends);
    auto got = std::move(growing).finish();
    ASSERT_THAT(got, HasValue());
    EXPECT_EQ(got->visitor, parsed(*many));
    EXPECT_EQ(got->visitor.rows.size(), 30002u);
  }
  {
    std::string bad = *many;
    const std::size_t at = bad.size() - long_row.size() - 100;
    bad[at] = '\xff';
    GrowingExport growing(make);
    ASSERT_EQ(growing.read_to(scripted_look(std::make_shared<const std::string>(bad), bad.size())), ReadUpTo::Ends);
    EXPECT_THAT(std::move(growing).finish(), FailsWith("the response is not valid UTF-8: invalid utf-8 sequence of 1 "
                                                       "bytes from index " + std::to_string(at)));
  }
  {
    made = 0;
    GrowingExport growing(make);
    ASSERT_EQ(growing.read_to(scripted_look(many, many->size())), ReadUpTo::Ends);
    const auto anew = std::make_shared<const std::string>(export_text(3));
    ASSERT_EQ(growing.read_to(scripted_look(anew, anew->size())), ReadUpTo::Ends);
    auto got = std::move(growing).finish();
    ASSERT_THAT(got, HasValue());
    EXPECT_EQ(got->visitor, parsed(*anew));
    EXPECT_EQ(made, 2u);
  }
}

}  // namespace
}  // namespace vantrel
