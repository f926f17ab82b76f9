// Tests of checked report exports: the application's file waited for until
// it holds every row, against the scripted fake library writing real files.
#include "export_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stop_token>

#include "expected_matchers.hpp"
#include "export_text.hpp"
#include "fake_adapter.hpp"
#include "platform_text.hpp"
#include "temp_dir.hpp"

namespace vantrel {
namespace {

using testing::E;
using testing::FailsWith;
using testing::FakeReply;
using testing::FakeVisa;
using testing::HasValue;
using testing::quoted_path;
using testing::fake_adapter;

// The header of a three-column export, and its data line for row `i`.
const std::string header = "Timestamp,Type,Data,\r\n";
std::string row(int i) { return E(std::to_string(i) + " ns") + "," + E("Write") + "," + E("0x" + std::to_string(i)) + "\r\n"; }
std::string rows(int first, int end) {
  std::string text;
  for (int i = first; i < end; ++i) text += row(i);
  return text;
}

// A fresh folder of this test's own, removed with it.
class ExportCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("vantrel-export-check-test-" + std::to_string(process_id()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const std::string& name) const { return path_text(folder_ / name); }

  static std::string contents(const std::string& file) {
    std::ifstream in(path_from_utf8(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path folder_;
};

// Check which files pass for a whole export of the report, for each layout,
// and that an earlier file at the path never does.
TEST_F(ExportCheck, WaitsForEveryRow) {
  const std::string short_rows = "could not make sense of an export file with fewer rows than the report";
  const std::string unfinished = "could not make sense of an export file the application never finished writing";
  const ReportLayout without_header{true, false, false};
  struct {
    const char* name;
    std::uint64_t report_rows;
    ReportLayout layout;
    std::optional<std::string> written;  // what the application writes; absent: nothing
    std::optional<std::string> message;  // absent: checked
  } cases[] = {
      {"whole", 3, {}, header + rows(0, 3), std::nullopt},
      {"whole, without a header", 3, without_header, rows(0, 3), std::nullopt},
      {"one row, without a header", 1, without_header, rows(0, 1), std::nullopt},
      {"a row short", 3, {}, header + rows(0, 2), short_rows},
      {"a row short, without a header", 3, without_header, rows(0, 2), short_rows},
      {"cut and marked unfinished", 3, {}, header + rows(0, 1) + "=\"1 n\xFF", short_rows},
      {"cut in its last row and marked unfinished", 3, {}, header + rows(0, 2) + "=\"2 n\xFF",
       "the response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index " +
           std::to_string(header.size() + rows(0, 2).size() + 5)},
      {"never written", 3, {}, std::nullopt, unfinished},
  };
  for (const auto& c : cases) {
    const std::string file = path("r.csv");
    // An earlier whole export is there: it must not pass for this one.
    std::ofstream(path_from_utf8(file), std::ios::binary) << header << rows(0, 3);
    FakeVisa visa;
    visa.state->replies = {FakeReply::text(std::to_string(c.report_rows))};
    visa.state->respond = [&](const std::string& command) {
      if (c.written) std::ofstream(path_from_utf8(quoted_path(command)), std::ios::binary) << *c.written;
      return FakeReply::none();
    };
    auto adapter = fake_adapter(visa);
    const auto checked = adapter.export_and_check_report({file, c.layout, std::nullopt});
    if (c.message) {
      EXPECT_THAT(checked, FailsWith(*c.message)) << c.name;
    } else {
      EXPECT_THAT(checked, HasValue(ExportedReport{file, c.report_rows, ReportSource::LogicAnalyzer})) << c.name;
    }
    EXPECT_EQ(visa.state->sent.size(), 2u) << c.name;
  }
}

// Check that the exerciser report is checked as the logic analyzer's, and
// that a .csv extension in any case names the CSV form.
TEST_F(ExportCheck, TheExerciserReportInUpperCase) {
  const std::string file = path("P.CSV");
  FakeVisa visa;
  visa.state->replies = {FakeReply::text("2")};
  visa.state->respond = [&](const std::string& command) {
    std::ofstream(path_from_utf8(quoted_path(command)), std::ios::binary) << header << rows(0, 2);
    return FakeReply::none();
  };
  auto adapter = fake_adapter(visa);
  EXPECT_THAT(adapter.export_and_check_report({file, {}, ReportSource::Exerciser}),
              HasValue(ExportedReport{file, 2, ReportSource::Exerciser}));
  EXPECT_EQ(visa.state->sent,
            (std::vector<std::string>{"*PX:REPORT:ROWCOUNT?", "*PX:REPORT:SAVE \"" + file + "\" -SAVEALL"}));
}

// Check the paths whose export cannot be checked: refused before the export
// is sent, the file already there left as it was.
TEST_F(ExportCheck, RefusesWhatCannotBeChecked) {
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {path("r.txt"),
       "invalid wait: only an export to a .csv file can be checked, its rows being counted in the CSV form; name a "
       ".csv file, or do not wait"},
      {path("r.csv.txt"),
       "invalid wait: only an export to a .csv file can be checked, its rows being counted in the CSV form; name a "
       ".csv file, or do not wait"},
      {"r.csv",
       "invalid path: an export to a relative path cannot be checked, since the application resolves it against its "
       "own working folder; give an absolute path"},
  };
  for (const auto& c : cases) {
    std::ofstream(path_from_utf8(c.path), std::ios::binary) << "kept";
    FakeVisa visa;
    visa.state->replies = {FakeReply::text("3")};
    auto adapter = fake_adapter(visa);
    EXPECT_THAT(adapter.export_and_check_report({c.path, {}, std::nullopt}), FailsWith(c.message)) << c.path;
    EXPECT_EQ(visa.state->sent, (std::vector<std::string>{"*LA:DECODEREPORT:ROWCOUNT?"})) << c.path;
    EXPECT_EQ(contents(c.path), "kept") << c.path;
    std::filesystem::remove(path_from_utf8(c.path));
  }
}

// Check that a stop ends the wait at once, the file as the application left it.
TEST_F(ExportCheck, AStoppedWaitIsCancelled) {
  const std::string file = path("r.csv");
  FakeVisa visa;
  visa.state->replies = {FakeReply::text("3")};
  visa.state->respond = [&](const std::string& command) {
    std::ofstream(path_from_utf8(quoted_path(command)), std::ios::binary) << header << rows(0, 1) << "\xFF";
    return FakeReply::none();
  };
  std::stop_source stop;
  stop.request_stop();
  auto adapter = fake_adapter(visa);
  EXPECT_THAT(adapter.export_and_check_report({file, {}, std::nullopt}, FileWatch{{}, stop.get_token()}),
              FailsWith(Error(Error::Cancelled{}).message()));
  EXPECT_EQ(contents(file), header + rows(0, 1) + "\xFF");
}

}  // namespace
}  // namespace vantrel
