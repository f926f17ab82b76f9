// Where the client library is looked for: --library, VANTREL_LIBRARY, then
// the platform's default name.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace vantrel {

/// The platform's default bare file name of the client library.
std::filesystem::path default_library_name();

/// VANTREL_LIBRARY as a path; absent when unset or empty.
std::optional<std::filesystem::path> path_from_env();

/// The explicit path if given, then the environment path if given, then the
/// default name.
std::vector<std::filesystem::path> candidate_paths(const std::optional<std::filesystem::path>& explicit_path,
                                                   const std::optional<std::filesystem::path>& env_path);

}  // namespace vantrel
