// The remedies of the errors that have one.
#include "remedy.hpp"

#include <string_view>
#include <vector>

#include "lowercase.hpp"
#include "nearest_name.hpp"
#include "report_export.hpp"

namespace vantrel {
namespace {

constexpr std::string_view open_first = "open a capture first (`vantrel open PATH` / `open_capture`)";

/// The report's name as the summary lines give it.
std::string_view shown_name(ReportSource source) {
  return source == ReportSource::Exerciser ? "exerciser" : "logic analyzer";
}

std::string report_remedy(const Error::ReportPages& pages) {
  // Only the report asked for was looked at: the other may well be open.
  if (pages.asked_for) {
    return "the " + std::string(shown_name(*pages.asked_for)) +
           " report was asked for and its page is not open: leave out `--source` / `\"source\"` to read the "
           "report that is open, or " + std::string(open_first);
  }
  return "no report page is open (the logic analyzer report and the exerciser report were looked for): " +
         std::string(open_first);
}

std::string page_remedy(std::string_view page) {
  if (page == "any") return "no page is open: " + std::string(open_first);
  // The application names only two of its pages for what they hold; the
  // third is called what the application calls it.
  const std::string kind = page == "LA" ? "logic analyzer" : page == "PX" ? "exerciser" : std::string(page);
  return "no " + kind + " page is in front: " + std::string(open_first) +
         ", or close the pages in front of one (`vantrel close` / `close_capture`)";
}

/// What to check about a path the application could not open or write, by
/// its status; none for a status that is not about files and folders.
std::optional<std::string> file_remedy(Status::Name status, const SentPath& sent) {
  using N = Status::Name;
  const std::string& path = sent.path;
  const std::string_view host = "the path is resolved on the application's host, so check there";
  if (sent.use == PathUse::Opened) {
    switch (status) {
      case N::InputFileDirInvalid:
        return "the application found no file at " + path + ": " + std::string(host) +
               " that it is absolute and that its folder and the file exist";
      case N::FileAccessError:
        return "the application could not read " + path + " as a file: " + std::string(host) +
               " that it names a capture file, not a folder, that the application may read";
      case N::InputSettingFileFormatError:
        return "the application could not read " + path + " as a capture: check that the file is a capture the "
               "application opens";
      default:
        return std::nullopt;
    }
  }
  switch (status) {
    case N::InputFileDirInvalid:
      return "the application could not write " + path + ": " + std::string(host) +
             " that it is absolute and that its folder exists";
    case N::FileAccessError:
      return "the application could not create or write " + path + ": " + std::string(host) +
             " that it names a file, not a folder, in a folder the application may write to";
    default:
      return std::nullopt;
  }
}

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

/// The report's column nearest to the unknown name, ASCII case aside, as
/// columns are matched.
std::optional<std::string> nearest_column(const Error::UnknownColumn& unknown) {
  std::vector<std::string> lowered;
  lowered.reserve(unknown.available.size());
  for (const std::string& column : unknown.available) lowered.push_back(ascii_lowered(column));
  const std::vector<std::string_view> known(lowered.begin(), lowered.end());
  const auto nearest = nearest_name(ascii_lowered(unknown.name), known);
  if (!nearest) return std::nullopt;
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (known[i].data() == nearest->data()) return unknown.available[i];
  }
  return std::nullopt;
}

}  // namespace

Remedy remedy_for(const Error& error, const std::optional<SentPath>& path) {
  const Error& inner = error.underlying();
  Remedy remedy;
  if (const auto* closed = inner.get<Error::PreconditionFailed>()) {
    remedy.sentence = closed->report ? report_remedy(*closed->report) : page_remedy(closed->page);
  } else if (inner.is<Error::LibraryLoad>()) {
    remedy.sentence = "pass --library PATH or set VANTREL_LIBRARY";
  } else if (const auto* command = inner.get<Error::Command>(); command && path) {
    if (auto sentence = file_remedy(command->status.name(), *path)) {
      remedy.path = path->path;
      remedy.sentence = std::move(sentence);
    }
  } else if (const auto* unknown = inner.get<Error::UnknownColumn>()) {
    remedy.did_you_mean = nearest_column(*unknown);
  }
  return remedy;
}

}  // namespace vantrel
