// Where the client library is looked for: --library, VANTREL_LIBRARY, then
// the platform's default name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

/// The platform's default bare file name of the client library.
std::filesystem::path default_library_name();

/// VANTREL_LIBRARY as a path; absent when unset or empty.
std::optional<std::filesystem::path> path_from_env();

/// Where a candidate for the client library comes from.
enum class CandidateOrigin { Option, Environment, DefaultName };

struct LibraryCandidate {
  std::filesystem::path path;
  CandidateOrigin origin;
  friend bool operator==(const LibraryCandidate&, const LibraryCandidate&) = default;
};

/// The candidates discovery tries, in order: the explicit path alone when
/// given (the others are not tried then), else the environment path when
/// given and the default name.
std::vector<LibraryCandidate> discovery_candidates(const std::optional<std::filesystem::path>& explicit_path,
                                                   const std::optional<std::filesystem::path>& env_path);

struct PassedOverLibrary;

/// The one line that tells of a library setting passed over, without a
/// line end: "warning: VANTREL_LIBRARY=/x.so could not be loaded (why);
/// using Vantrel64.dll".
std::string passed_over_warning(const PassedOverLibrary& passed_over);

}  // namespace vantrel
