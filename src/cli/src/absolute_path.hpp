// The paths the command line hands the application. The application runs on
// this host (the client library reaches only a local one) but resolves a
// relative path against its own working folder, which the user cannot know;
// so every path is made absolute against this program's.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// `path` (UTF-8) made absolute against the working folder, "." and ".."
/// parts taken out. An empty path stays empty, for the command's own check
/// to refuse; so does a path when there is no working folder to resolve it
/// against (one removed while the program runs, say), which then goes as given.
std::string absolute_path(std::string_view path);

}  // namespace vantrel
