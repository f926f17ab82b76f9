// Where the client library is looked for; the platform's default name is in
// loader_posix.cpp and loader_win32.cpp.
#include "loader.hpp"

#include "platform_text.hpp"
#include "visa.hpp"

namespace vantrel {

std::optional<std::filesystem::path> path_from_env() {
  const auto value = environment_variable("VANTREL_LIBRARY");
  if (!value || value->empty()) return std::nullopt;
  return path_from_utf8(*value);
}

std::vector<LibraryCandidate> discovery_candidates(const std::optional<std::filesystem::path>& explicit_path,
                                                   const std::optional<std::filesystem::path>& env_path) {
  if (explicit_path) return {{*explicit_path, CandidateOrigin::Option}};
  std::vector<LibraryCandidate> out;
  if (env_path) out.push_back({*env_path, CandidateOrigin::Environment});
  out.push_back({default_library_name(), CandidateOrigin::DefaultName});
  return out;
}

std::string passed_over_warning(const PassedOverLibrary& passed_over) {
  std::string why;
  if (const auto* load = passed_over.error.get<Error::LibraryLoad>()) {
    why = load->source.message;
  } else if (const auto* missing = passed_over.error.get<Error::MissingSymbol>()) {
    why = "it does not export " + std::string(missing->symbol);
  } else {
    why = passed_over.error.message();
  }
  return "warning: VANTREL_LIBRARY=" + passed_over.path + " could not be loaded (" + why + "); using " +
         passed_over.loaded;
}

}  // namespace vantrel
