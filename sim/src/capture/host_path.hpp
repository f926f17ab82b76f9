// Where a path that a client sent lies on this machine. A Windows program under wine sends
// paths of its own drives (C:\Users\..., Z:\tmp\...); with the prefix it runs in, they are
// taken through the prefix's drive links as wine takes them (c: leads to drive_c, z: to /).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zelkor_sim {

/// `sent` as a path here: with a wine prefix, a drive path (a letter, a colon, then a slash or
/// backslash, in any mix of them) is `wine_prefix`/dosdevices/{letter}:/{the rest, with
/// slashes}; any other path, and every path without a prefix, is taken as it is.
std::filesystem::path host_path(std::string_view sent, const std::optional<std::filesystem::path>& wine_prefix);

}  // namespace zelkor_sim
