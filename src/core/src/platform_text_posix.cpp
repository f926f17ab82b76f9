// The text seam on POSIX: bytes pass as they are.
#include "platform_text.hpp"

#include <unistd.h>

#include <cstdlib>

#include "utf8.hpp"

namespace vantrel {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_text(const std::filesystem::path& path) {
  std::string_view rest = path.native();
  std::string text;
  while (auto error = check_utf8(rest)) {
    text.append(rest.substr(0, error->valid_up_to));
    text.append("\xEF\xBF\xBD");
    rest.remove_prefix(error->error_len ? error->valid_up_to + *error->error_len : rest.size());
  }
  text.append(rest);
  return text;
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

void use_binary_stdio() {}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vantrel
