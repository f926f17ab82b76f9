// Paths made absolute against the working folder.
#include "absolute_path.hpp"

#include <filesystem>
#include <system_error>
#include <type_traits>

#include "platform_text.hpp"

namespace vantrel {
namespace {

/// The path as UTF-8 text; where paths are bytes, the bytes as they are, so
/// that a name in another encoding still names its file.
template <typename Path>
std::string text_of(const Path& path) {
  if constexpr (std::is_same_v<typename Path::value_type, char>) {
    return path.native();
  } else {
    return path_text(path);
  }
}

}  // namespace

std::string absolute_path(std::string_view path) {
  if (path.empty()) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path_from_utf8(path), error);
  if (error) return std::string(path);
  return text_of(absolute.lexically_normal());
}

}  // namespace vantrel
