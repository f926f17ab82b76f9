// Mapping the drive paths of Windows programs under wine.
#include "host_path.hpp"

#include <string>

namespace zelkor_sim {

std::filesystem::path host_path(std::string_view sent, const std::optional<std::filesystem::path>& wine_prefix) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const bool drive = sent.size() >= 3 && letter(sent[0]) && sent[1] == ':' && (sent[2] == '\\' || sent[2] == '/');
  if (!wine_prefix || !drive) return std::filesystem::path(std::string(sent));
  std::string rest(sent.substr(3));
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  const char device[] = {static_cast<char>(sent[0] | 0x20), ':', '\0'};
  return *wine_prefix / "dosdevices" / device / rest;
}

}  // namespace zelkor_sim
