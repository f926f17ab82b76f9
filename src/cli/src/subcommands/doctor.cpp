// `vantrel doctor`: walks the way from vantrel to the application one link at
// a time, as every other subcommand goes along it, and says which links
// hold. It sends queries only, so it runs no capture and changes nothing in
// the application.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_type.hpp"
#include "cli_adapter.hpp"
#include "console.hpp"
#include "declarer.hpp"
#include "doctor_checks.hpp"
#include "json_output.hpp"
#include "loader.hpp"
#include "platform_text.hpp"
#include "regular_file.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "subcommand.hpp"
#include "temp_dir.hpp"
#include "visa.hpp"

namespace vantrel {
namespace {

std::string_view origin_name(CandidateOrigin origin) {
  switch (origin) {
    case CandidateOrigin::Option:
      return "--library";
    case CandidateOrigin::Environment:
      return "VANTREL_LIBRARY";
    case CandidateOrigin::DefaultName:
      return "the default name";
  }
  return "";
}

// The candidates tried as discovery tries them, the library it takes, and
// the exports that the candidate deciding a failed discovery lacks.
struct Discovery {
  std::vector<LibraryAttempt> attempts;
  std::optional<DynVisa> library;
  std::vector<std::string_view> missing;
};

Discovery discover_library(const ConnectionOptions& options) {
  std::optional<std::filesystem::path> given;
  if (options.library) given = path_from_utf8(*options.library);
  Discovery found;
  const auto candidates = discovery_candidates(given, path_from_env());
  for (const LibraryCandidate& candidate : candidates) {
    auto visa = DynVisa::load(candidate.path);
    found.attempts.push_back({path_text(candidate.path), origin_name(candidate.origin),
                              visa ? std::nullopt : std::optional<Error>(visa.error())});
    if (visa) {
      // A path names its file; a bare name is searched for, and the file found is worth telling.
      if (!candidate.path.has_parent_path()) {
        if (const auto file = visa->file()) found.attempts.back().file = path_text(*file);
      }
      found.library.emplace(std::move(*visa));
      return found;
    }
  }
  if (!candidates.empty() && found.attempts.front().error->is<Error::MissingSymbol>()) {
    if (auto missing = DynVisa::missing_exports(candidates.front().path)) found.missing = std::move(*missing);
  }
  return found;
}

// The private temporary folder made, a file written in it, read back through
// the folder's handle and removed: the folder's path, or what failed.
std::expected<std::string, std::string> check_temp_folder() {
  auto folder = private_temp_dir();
  if (!folder) return std::unexpected(folder.error().message());
  const std::string shown = path_text((*folder)->path());
  const std::filesystem::path name = "vantrel-doctor-" + std::to_string(process_id()) + ".txt";
  constexpr std::string_view text = "written by vantrel doctor\n";
  {
    auto file = open_regular_file_to_append((*folder)->path() / name);
    if (!file) return std::unexpected("could not make a file in " + shown + ": " + file.error().reason);
    if (auto written = file->append(text); !written) {
      return std::unexpected("could not write a file in " + shown + ": " + written.error());
    }
  }
  std::optional<std::string> trouble;
  {
    auto file = open_regular_file_in(**folder, name);
    std::string back(text.size() + 1, '\0');
    if (!file) {
      trouble = "could not read back the file written in " + shown + ": " + file.error().reason;
    } else if (file->read_at(0, back) != text.size() || back.substr(0, text.size()) != text) {
      trouble = "the file written in " + shown + " read back otherwise";
    }
  }
  auto removed = (*folder)->remove(name);
  if (trouble) return std::unexpected(std::move(*trouble));
  if (!removed) return std::unexpected("could not remove the file written in " + shown + ": " + removed.error());
  return shown;
}

// The links from the session on: the application type, the connection and
// what the application answers to its queries.
void check_application(const ConnectionOptions& options, CommandTrace* trace, DynVisa library,
                       std::vector<ChainLink>& links) {
  const std::uint32_t code = app_type_code(options);
  SessionConfig config;
  config.command_timeout = seconds_limit(options.timeout);
  auto session = Session<DynVisa, SystemClock>::open_with(std::move(library), SystemClock(), code, config, trace);
  const Error* failure = session ? nullptr : &session.error();
  links.push_back(app_type_link(options.app_type, code, failure));
  links.push_back(connection_link(code, failure));
  if (failure) {
    const std::string_view broken = failed_to_select(*failure) ? "app type" : "connection";
    for (std::string_view name : {"identity", "status", "reports"}) links.push_back(skipped(name, broken));
    return;
  }
  CliAdapter adapter(std::move(*session));
  links.push_back(identity_link(adapter.identify()));
  links.push_back(status_link(adapter.capture_status()));
  links.push_back(reports_link(adapter.count(row_count_query(ReportSource::LogicAnalyzer)),
                               adapter.count(row_count_query(ReportSource::Exerciser))));
}

Outcome examine(const ConnectionOptions& options, CommandTrace* trace) {
  std::vector<ChainLink> links;
  Discovery found = discover_library(options);
  links.push_back(library_link(found.attempts));
  links.push_back(exports_link(found.attempts, found.missing));
  if (found.library) {
    check_application(options, trace, std::move(*found.library), links);
  } else {
    const std::string_view broken = links.front().state == LinkState::Fail ? "library" : "exports";
    for (std::string_view name : {"app type", "connection", "identity", "status", "reports"}) {
      links.push_back(skipped(name, broken));
    }
  }
  links.push_back(temp_folder_link(check_temp_folder()));
  if (consoles_have_code_pages()) links.push_back(console_link(console_code_pages()));
  return Outcome{chain_text(links), chain_summary(links), doctor_json(links), chain_holds(links) ? 0 : 1};
}

}  // namespace

void declare_doctor(Declarer& command) {
  command.when_parsed([](Invocation& invocation) { invocation.examine = examine; });
}

}  // namespace vantrel
