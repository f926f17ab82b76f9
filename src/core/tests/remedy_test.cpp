// Check what remedy_for adds to each kind of error that has a remedy, and
// that the others get none.
#include "remedy.hpp"

#include <gtest/gtest.h>

#include "report_export.hpp"

namespace vantrel {
namespace {

using N = Status::Name;

TEST(RemedyFor, Cases) {
  const std::string open_first = "open a capture first (`vantrel open PATH` / `open_capture`)";
  const std::string host = "the path is resolved on the application's host, so check there that it ";
  constexpr auto px = ReportSource::Exerciser;
  const SentPath capture{"/c/a.zcap", PathUse::Opened};
  const SentPath written{"/out/r.csv", PathUse::Written};
  struct Case {
    Error error;
    std::optional<SentPath> path;
    Remedy remedy;
  } cases[] = {
      {Error::PreconditionFailed{"any"}, std::nullopt, {std::nullopt, "no page is open: " + open_first, std::nullopt}},
      {Error::PreconditionFailed{"LA"},
       std::nullopt,
       {std::nullopt,
        "no logic analyzer page is in front: " + open_first +
            ", or close the pages in front of one (`vantrel close` / `close_capture`)",
        std::nullopt}},
      {Error::PreconditionFailed{"PX", Error::ReportPages{}},
       std::nullopt,
       {std::nullopt,
        "no report page is open (the logic analyzer report and the exerciser report were looked for): " + open_first,
        std::nullopt}},
      {Error::PreconditionFailed{"PX", Error::ReportPages{px}},
       std::nullopt,
       {std::nullopt,
        "the exerciser report was asked for and its page is not open: leave out `--source` / `\"source\"` to read "
        "the report that is open, or " + open_first,
        std::nullopt}},
      {Error::LibraryLoad{"/x.so", {"no such file"}},
       std::nullopt,
       {std::nullopt, "pass --library PATH or set VANTREL_LIBRARY", std::nullopt}},
      // A candidate that loaded but lacks an export is not helped by naming another.
      {Error::MissingSymbol{"/x.so", "viErrCode"}, std::nullopt, {}},
      {Error::Command{N::InputFileDirInvalid},
       capture,
       {"/c/a.zcap", "the application found no file at /c/a.zcap: " + host + "is absolute and that its folder and the file exist",
        std::nullopt}},
      {Error::Command{N::FileAccessError},
       capture,
       {"/c/a.zcap",
        "the application could not read /c/a.zcap as a file: " + host +
            "names a capture file, not a folder, that the application may read",
        std::nullopt}},
      {Error::Command{N::InputSettingFileFormatError},
       capture,
       {"/c/a.zcap",
        "the application could not read /c/a.zcap as a capture: check that the file is a capture the application "
        "opens",
        std::nullopt}},
      {Error::Command{N::InputFileDirInvalid},
       written,
       {"/out/r.csv", "the application could not write /out/r.csv: " + host + "is absolute and that its folder exists",
        std::nullopt}},
      {Error::Command{N::FileAccessError},
       written,
       {"/out/r.csv",
        "the application could not create or write /out/r.csv: " + host +
            "names a file, not a folder, in a folder the application may write to",
        std::nullopt}},
      {Error::Command{N::InputSettingFileFormatError}, written, {}},
      {Error::Command{N::InputFileDirInvalid}, std::nullopt, {}},
      {Error::Command{N::CaptureNotRunning}, capture, {}},
      // Columns are matched letter case aside, and suggested as the report spells them.
      {Error::UnknownColumn{"adress", {"Timestamp", "Address", "R/W"}}, std::nullopt, {std::nullopt, std::nullopt, "Address"}},
      {Error::UnknownColumn{"Addr", {"Timestamp", "Address", "R/W"}}, std::nullopt, {std::nullopt, std::nullopt, "Address"}},
      {Error::UnknownColumn{"Speed", {"Timestamp", "Address", "R/W"}}, std::nullopt, {}},
      {Error::UnknownColumn{"Speed", {}}, std::nullopt, {}},
      {Error::PageLimitReached{}, std::nullopt, {}},
      {Error::ViewLeftMoved{Error::Command{N::FileAccessError}, true},
       written,
       {"/out/r.csv",
        "the application could not create or write /out/r.csv: " + host +
            "names a file, not a folder, in a folder the application may write to",
        std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remedy_for(c.error, c.path), c.remedy) << c.error.message();
  }
}

}  // namespace
}  // namespace vantrel
