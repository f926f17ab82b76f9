// Tests of report page resolution and report export, against the scripted fake library.
#include "report_export.hpp"

#include <gtest/gtest.h>

#include "expected_matchers.hpp"
#include "fake_adapter.hpp"

namespace vantrel {
namespace {

using testing::FailsWith;
using testing::FakeReply;
using testing::FakeVisa;
using testing::HasValue;
using testing::fake_adapter;
using Adapter = testing::FakeAdapter;

constexpr std::int32_t not_supported = 1000, sub_wnd_invalid = 1002, sw_busy = 1004, la_sub_wnd_invalid = 1005,
                       decode_report_invalid = 1007, file_access_error = 1017, px_sub_wnd_invalid = 1034,
                       unknown_error = 9998;

// Check that detection asks the Exerciser first only for application type 4.
TEST(ResolveSource, CandidateOrderByApplicationType) {
  struct {
    std::uint32_t app_type;
    const char* first;
    ReportSource source;
  } cases[] = {
      {0, "*LA:DECODEREPORT:ROWCOUNT?", ReportSource::LogicAnalyzer},
      {3, "*LA:DECODEREPORT:ROWCOUNT?", ReportSource::LogicAnalyzer},
      {4, "*PX:REPORT:ROWCOUNT?", ReportSource::Exerciser},
      {100, "*LA:DECODEREPORT:ROWCOUNT?", ReportSource::LogicAnalyzer},
  };
  for (const auto& c : cases) {
    FakeVisa visa;
    visa.state->replies = {FakeReply::text("7")};
    Adapter adapter = fake_adapter(visa, {}, c.app_type);
    EXPECT_THAT(adapter.resolve_source(std::nullopt), HasValue(ResolvedSource{c.source, 7})) << c.app_type;
    EXPECT_EQ(visa.state->sent, (std::vector<std::string>{c.first})) << c.app_type;
  }
}

// Check which refusals of the first page let detection try the second, and
// that any other failure is returned without a second query.
TEST(ResolveSource, FirstPageFailures) {
  struct {
    FakeReply first;
    std::optional<std::string> message;  // absent: the second page answers
  } cases[] = {
      {FakeReply::fails(not_supported), std::nullopt},
      {FakeReply::fails(sub_wnd_invalid), std::nullopt},
      {FakeReply::fails(decode_report_invalid), std::nullopt},
      {FakeReply::fails(unknown_error), std::nullopt},
      {FakeReply::fails(la_sub_wnd_invalid), std::nullopt},
      {FakeReply::fails(px_sub_wnd_invalid), std::nullopt},
      {FakeReply::fails(sw_busy), "the application is busy; retry the command"},
      {FakeReply::fails(file_access_error), "command failed: FileAccessError"},
      {FakeReply::none(), "command failed: NoReturnData"},
      {FakeReply::text("twelve"), "could not make sense of a row or column count"},
      {FakeReply::forever(), "command did not finish within 30s"},
  };
  for (const auto& c : cases) {
    FakeVisa visa;
    visa.state->replies = {c.first, FakeReply::text("12")};
    Adapter adapter = fake_adapter(visa);
    auto resolved = adapter.resolve_source(std::nullopt);
    if (!c.message) {
      EXPECT_THAT(resolved, HasValue(ResolvedSource{ReportSource::Exerciser, 12}));
      EXPECT_EQ(visa.state->sent,
                (std::vector<std::string>{"*LA:DECODEREPORT:ROWCOUNT?", "*PX:REPORT:ROWCOUNT?"}));
    } else {
      EXPECT_THAT(resolved, FailsWith(*c.message)) << *c.message;
      EXPECT_EQ(visa.state->sent.front(), "*LA:DECODEREPORT:ROWCOUNT?");
      EXPECT_EQ(std::count(visa.state->sent.begin(), visa.state->sent.end(), "*PX:REPORT:ROWCOUNT?"), 0)
          << *c.message;
    }
  }
}

// Check that a failed detection reports the second page's error, and a
// requested page only its own, each with the report pages looked for.
TEST(ResolveSource, EveryCandidateClosed) {
  using Pages = Error::ReportPages;
  constexpr auto la = ReportSource::LogicAnalyzer;
  constexpr auto px = ReportSource::Exerciser;
  struct Case {
    std::optional<ReportSource> requested;
    std::vector<FakeReply> replies;
    Error error;
    std::vector<std::string> sent;
  } cases[] = {
      {std::nullopt,
       {FakeReply::fails(la_sub_wnd_invalid), FakeReply::fails(decode_report_invalid)},
       Error::Command{Status::Name::DecodeReportInvalid},
       {"*LA:DECODEREPORT:ROWCOUNT?", "*PX:REPORT:ROWCOUNT?"}},
      {std::nullopt,
       {FakeReply::fails(la_sub_wnd_invalid), FakeReply::fails(px_sub_wnd_invalid)},
       Error::PreconditionFailed{"PX", Pages{std::nullopt}},
       {"*LA:DECODEREPORT:ROWCOUNT?", "*PX:REPORT:ROWCOUNT?"}},
      {px,
       {FakeReply::fails(px_sub_wnd_invalid), FakeReply::text("3")},
       Error::PreconditionFailed{"PX", Pages{px}},
       {"*PX:REPORT:ROWCOUNT?"}},
      {la,
       {FakeReply::fails(la_sub_wnd_invalid), FakeReply::text("3")},
       Error::PreconditionFailed{"LA", Pages{la}},
       {"*LA:DECODEREPORT:ROWCOUNT?"}},
  };
  for (const auto& c : cases) {
    FakeVisa visa;
    visa.state->replies.assign(c.replies.begin(), c.replies.end());
    Adapter adapter = fake_adapter(visa);
    auto resolved = adapter.resolve_source(c.requested);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), c.error) << c.error.message();
    EXPECT_EQ(visa.state->sent, c.sent) << c.error.message();
  }
}

// Check the commands export_report sends and what it reports back.
TEST(ExportReport, Commands) {
  struct {
    ReportSource source;
    std::string path;
    ReportLayout layout;
    std::string command;
  } cases[] = {
      {ReportSource::LogicAnalyzer, "r.csv", {}, "*LA:DECODEREPORT:SAVE \"r.csv\""},
      {ReportSource::LogicAnalyzer, "C:\\out\\r.csv", {false, false, false},
       "*LA:DECODEREPORT:SAVE \"C:\\out\\r.csv\" -NOTS -NOHEADER"},
      {ReportSource::LogicAnalyzer, "r.txt", {false, true, false}, "*LA:DECODEREPORT:SAVE \"r.txt\" -NOTS -USESEC -NOHEADER"},
      {ReportSource::Exerciser, "r.csv", {}, "*PX:REPORT:SAVE \"r.csv\" -SAVEALL"},
  };
  for (const auto& c : cases) {
    FakeVisa visa;
    visa.state->replies = {FakeReply::text("12\n"), FakeReply::text("ignored")};
    Adapter adapter = fake_adapter(visa);
    auto exported = adapter.export_report({c.path, c.layout, c.source});
    EXPECT_EQ(exported, (ExportedReport{c.path, 12, c.source})) << c.command;
    EXPECT_EQ(visa.state->sent, (std::vector<std::string>{std::string(row_count_query(c.source)), c.command}));
  }
}

// Check the refusals of export_report and that none of them sends a SAVE.
TEST(ExportReport, Refusals) {
  struct {
    ReportSource source;
    const char* rows;
    std::string path;
    ReportLayout layout;
    std::string message;
  } cases[] = {
      {ReportSource::Exerciser, "5", "r.csv", {true, true, true},
       "export_report is not available over Vantrel: the Exerciser report has no layout flags; *PX:REPORT:SAVE "
       "accepts only -SAVEALL, -SAVESPLIT, -SAVERANGE, -ADVRPT and -SPLITDUR"},
      {ReportSource::Exerciser, "5", "r.csv", {false, false, true}, "export_report is not available over Vantrel: "
       "the Exerciser report has no layout flags; *PX:REPORT:SAVE accepts only -SAVEALL, -SAVESPLIT, -SAVERANGE, "
       "-ADVRPT and -SPLITDUR"},
      {ReportSource::LogicAnalyzer, "5", "report", {}, "the report path must name a file with an extension, such as .csv"},
      {ReportSource::Exerciser, "5", "dir.d/", {}, "the report path must name a file with an extension, such as .csv"},
      {ReportSource::LogicAnalyzer, "5", "a\"b.csv", {},
       "parameter cannot be expressed in a command: parameter contains a double quote, which the command parser "
       "cannot escape"},
      {ReportSource::Exerciser, "0", "", {}, "the Exerciser report has no rows, so there is nothing to export"},
      {ReportSource::LogicAnalyzer, " 0 ", "r.csv", {false, true, false},
       "the Logic Analyzer decode report has no rows, so there is nothing to export"},
  };
  for (const auto& c : cases) {
    FakeVisa visa;
    visa.state->replies = {FakeReply::text(c.rows)};
    Adapter adapter = fake_adapter(visa);
    auto exported = adapter.export_report({c.path, c.layout, c.source});
    EXPECT_THAT(exported, FailsWith(c.message)) << c.message;
    EXPECT_EQ(visa.state->sent, (std::vector<std::string>{std::string(row_count_query(c.source))})) << c.message;
  }
}

// Check that a failing export command is reported as the session's error.
TEST(ExportReport, CommandFailure) {
  FakeVisa visa;
  visa.state->replies = {FakeReply::text("4"), FakeReply::fails(file_access_error)};
  Adapter adapter = fake_adapter(visa, {}, 4);
  auto exported = adapter.export_report({"r.csv", {}, std::nullopt});
  EXPECT_THAT(exported, FailsWith("command failed: FileAccessError"));
}

// Check the row read-back commands of both pages.
TEST(SaveRange, Commands) {
  EXPECT_THAT(save_range(ReportSource::LogicAnalyzer, "/tmp/p.csv", 10, 19, 5),
              HasValue("*LA:DECODEREPORT:SAVE \"/tmp/p.csv\""));
  EXPECT_THAT(save_range(ReportSource::Exerciser, "/tmp/p.csv", 10, 19, 5),
              HasValue("*PX:REPORT:SAVE \"/tmp/p.csv\" -SAVERANGE 10 19 0 5"));
  auto refused = save_range(ReportSource::Exerciser, "", 0, 0, 0);
  EXPECT_THAT(refused, FailsWith("parameter cannot be expressed in a command: parameter is empty"));
}

}  // namespace
}  // namespace vantrel
