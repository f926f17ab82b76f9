// The token file on Windows, where who may read it is the folder's and the
// file's access lists, which the user keeps: its first line is read as it is.
#include "token_file.hpp"

#include <fstream>

#include "platform_text.hpp"

namespace vantrel {

std::expected<std::string, std::string> read_token_file(const std::filesystem::path& path) {
  const std::string shown = path_text(path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return std::unexpected("the token file " + shown + " is missing or not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open the token file " + shown);
  std::string line;
  std::getline(in, line);
  if (in.bad()) return std::unexpected("cannot read the token file " + shown);
  return line;
}

}  // namespace vantrel
