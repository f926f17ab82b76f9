// The doctor's word on each link: what a check found, in the words of a line,
// and what to do about a broken link.
#include "doctor_checks.hpp"

#include <algorithm>
#include <cstdio>

#include "app_type.hpp"
#include "report_export.hpp"
#include "temp_dir.hpp"

namespace vantrel {
namespace {

// What a remedy says when only the trace can tell more.
constexpr std::string_view send_the_trace =
    "run the failing command again with --trace FILE and send us the trace with this output";

ChainLink ok(std::string_view name, std::string found) { return {name, LinkState::Ok, std::move(found), ""}; }

ChainLink broken(std::string_view name, std::string found, std::string_view remedy) {
  return {name, LinkState::Fail, std::move(found), std::string(remedy)};
}

// What loading one candidate gave, after its path and origin.
std::string attempt_text(const LibraryAttempt& attempt) {
  std::string text = attempt.path + " (" + std::string(attempt.origin) + "): ";
  if (!attempt.error) return text + "loaded";
  if (const auto* load = attempt.error->get<Error::LibraryLoad>()) return text + load->source.message;
  if (const auto* missing = attempt.error->get<Error::MissingSymbol>()) {
    return text + "does not export " + std::string(missing->symbol);
  }
  return text + attempt.error->message();
}

std::string joined(const std::vector<LibraryAttempt>& attempts, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (!text.empty()) text += "; ";
    text += attempt_text(attempts[i]);
  }
  return text;
}

// The candidate that loaded, if one did.
std::optional<std::size_t> loaded(const std::vector<LibraryAttempt>& attempts) {
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    if (!attempts[i].error) return i;
  }
  return std::nullopt;
}

// Whether the candidate that decides a failed discovery, the first, is a
// library that loads but lacks exports.
bool first_lacks_exports(const std::vector<LibraryAttempt>& attempts) {
  return !attempts.empty() && attempts.front().error && attempts.front().error->is<Error::MissingSymbol>();
}

// A reply as one line: white space at its ends dropped, line breaks and tabs
// inside it made blanks.
std::string one_line(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return out;
}

}  // namespace

ChainLink library_link(const std::vector<LibraryAttempt>& attempts) {
  if (const auto at = loaded(attempts)) {
    const LibraryAttempt& taken = attempts[*at];
    std::string found = "loaded " + taken.path + " (" + std::string(taken.origin) + ")";
    if (taken.file) found += " from " + *taken.file;
    if (*at > 0) found += "; tried before it " + joined(attempts, 0, *at);
    return ok("library", std::move(found));
  }
  if (first_lacks_exports(attempts)) {
    std::string found = "found " + attempts.front().path + " (" + std::string(attempts.front().origin) + ")";
    if (attempts.size() > 1) found += "; tried after it " + joined(attempts, 1, attempts.size());
    return ok("library", std::move(found));
  }
  const bool given = !attempts.empty() && attempts.front().origin == "--library";
  return broken("library", "no candidate loads: " + joined(attempts, 0, attempts.size()),
                given ? "check the path given to --library: it must name the vendor's client library file"
                      : "install the vendor's client library beside the programs, or name it with --library PATH or "
                        "VANTREL_LIBRARY");
}

ChainLink exports_link(const std::vector<LibraryAttempt>& attempts, const std::vector<std::string_view>& missing) {
  if (loaded(attempts)) return ok("exports", "all seven are there");
  if (!first_lacks_exports(attempts)) return skipped("exports", "library");
  std::string names;
  for (std::string_view name : missing) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return broken("exports", attempts.front().path + " does not export " + names,
                "this is not the vendor's client library, or not a version with all seven exports: point --library "
                "or VANTREL_LIBRARY at the vendor's file");
}

bool failed_to_select(const Error& open_error) {
  // The library not ready is waited for in selecting; once it has answered
  // that, opening hardly meets it.
  if (const auto* busy = open_error.get<Error::Busy>()) return busy->status.name() == Status::Name::DllNotReady;
  if (const auto* command = open_error.get<Error::Command>()) {
    const auto name = command->status.name();
    return name == Status::Name::SelAppTypeInvalid || name == Status::Name::SelAppAfterVmOpened;
  }
  return false;
}

ChainLink app_type_link(std::string_view option, std::uint32_t code, const Error* open_error) {
  const std::string type = std::string(option) + " (code " + std::to_string(code) + ")";
  if (!open_error || !failed_to_select(*open_error)) {
    return ok("app type", type + ", the server " + std::string(server_name(code)));
  }
  if (const auto* busy = open_error->get<Error::Busy>()) {
    return broken("app type", "the client library stayed not ready (" + busy->status.text() + ") to select " + type,
                  "wait until the Zelkor application has started, then run vantrel doctor again");
  }
  const auto status = open_error->get<Error::Command>()->status;
  if (status.name() == Status::Name::SelAppAfterVmOpened) {
    return broken("app type", "the client library refused to select " + type + " (" + status.text() + ")",
                  "the library already holds a connection: end the other programs that use it");
  }
  return broken("app type", "the client library refused to select " + type + " (" + status.text() + ")",
                "give --app-type the type of the application that runs: alder, cedar, elm, fir, larch, aspen or birch");
}

ChainLink connection_link(std::uint32_t code, const Error* open_error) {
  if (!open_error) return ok("connection", "connected to the application");
  if (failed_to_select(*open_error)) return skipped("connection", "app type");
  if (open_error->is<Error::ApplicationNotStarted>()) {
    return broken("connection", open_error->message(),
                  "start the Zelkor application whose server is " + std::string(server_name(code)) +
                      ", or give --app-type the type of the one that runs");
  }
  if (open_error->is<Error::FailedToConnect>()) {
    return broken("connection", open_error->message(),
                  "check that the application runs as this user and that no other program holds its connection");
  }
  return broken("connection", open_error->message(), send_the_trace);
}

ChainLink identity_link(const std::expected<std::string, Error>& identity) {
  if (!identity) return broken("identity", "*IDN? failed: " + identity.error().message(), send_the_trace);
  return ok("identity", one_line(*identity));
}

ChainLink status_link(const std::expected<CaptureStatus, Error>& status) {
  if (!status && means_page_not_open(status.error())) {
    return ok("status", "not answered, since no logic analyzer page is open (" + status.error().message() + ")");
  }
  if (!status) return broken("status", "a status query failed: " + status.error().message(), send_the_trace);
  std::string found = one_line(status->state);
  found += status->ready ? ", ready" : ", busy";
  found += status->triggered ? ", triggered" : ", not triggered";
  if (status->progress_percent) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%g%%", *status->progress_percent);
    found += ", ";
    found += figure;
  } else {
    found += ", no progress figure";
  }
  return ok("status", std::move(found));
}

ChainLink reports_link(const std::expected<std::uint64_t, Error>& logic_analyzer,
                       const std::expected<std::uint64_t, Error>& exerciser) {
  struct Page {
    ReportSource source;
    const std::expected<std::uint64_t, Error>* rows;
  };
  std::string found;
  bool any_open = false;
  for (const Page& page :
       {Page{ReportSource::LogicAnalyzer, &logic_analyzer}, Page{ReportSource::Exerciser, &exerciser}}) {
    const std::string name = "the " + std::string(report_name(page.source)) + " report";
    if (!found.empty()) found += "; ";
    if (*page.rows) {
      any_open = true;
      found += name + ": " + std::to_string(**page.rows) + " rows";
    } else if (means_page_not_open(page.rows->error())) {
      found += name + ": not open";
    } else {
      return broken("reports", "the row count of " + name + " failed: " + page.rows->error().message(),
                    send_the_trace);
    }
  }
  if (!any_open) found += " (open a capture to read its report)";
  return ok("reports", std::move(found));
}

ChainLink temp_folder_link(const std::expected<std::string, std::string>& folder) {
  if (folder) return ok("temp folder", "made " + *folder + ", a file written in it, read back and removed");
  return broken("temp folder", folder.error(),
                "set " + std::string(temp_folder_variable()) +
                    " to a folder of yours that exists and that others cannot write to");
}

ChainLink console_link(std::optional<ConsoleCodePages> pages) {
  if (!pages) return ok("console", "none: output goes to a pipe or a file, as UTF-8");
  return ok("console", "code page " + std::to_string(pages->output) + " for output and " +
                           std::to_string(pages->input) +
                           " for input; text shows right in any, written to the console as UTF-16");
}

ChainLink skipped(std::string_view name, std::string_view broken_link) {
  return {name, LinkState::Skip, "not checked, since the " + std::string(broken_link) + " link is broken", ""};
}

std::string_view state_word(LinkState state) {
  switch (state) {
    case LinkState::Ok:
      return "ok";
    case LinkState::Fail:
      return "FAIL";
    case LinkState::Skip:
      return "skip";
  }
  return "";
}

bool chain_holds(const std::vector<ChainLink>& links) {
  return std::none_of(links.begin(), links.end(), [](const ChainLink& link) { return link.state != LinkState::Ok; });
}

std::string chain_text(const std::vector<ChainLink>& links) {
  std::string text;
  for (const ChainLink& link : links) {
    ((((text += state_word(link.state)) += '\t') += link.name) += '\t') += one_line(link.found);
    if (!link.remedy.empty()) (text += '\t') += one_line(link.remedy);
    text += '\n';
  }
  return text;
}

std::string chain_summary(const std::vector<ChainLink>& links) {
  std::string names;
  for (const ChainLink& link : links) {
    if (link.state != LinkState::Fail) continue;
    if (!names.empty()) names += ", ";
    names += link.name;
  }
  return names.empty() ? "# every link holds\n" : "# broken: " + names + "\n";
}

}  // namespace vantrel
