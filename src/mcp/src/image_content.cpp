// Image content: the signature check, base64, and the bounded read.
#include "image_content.hpp"

#include "regular_file.hpp"

namespace vantrel {

std::optional<std::string_view> image_mime_type(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  return std::nullopt;
}

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[n >> 18];
    out += alphabet[n >> 12 & 63];
    out += alphabet[n >> 6 & 63];
    out += alphabet[n & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += alphabet[n >> 18];
    out += alphabet[n >> 12 & 63];
    out += left == 2 ? alphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<Json> image_content(const std::filesystem::path& path) {
  const auto file = open_regular_file(path);
  if (!file || file->size() > max_inline_image_bytes) return std::nullopt;
  // A file that shrank since is read as far as it goes.
  std::string bytes(static_cast<std::size_t>(file->size()), '\0');
  const auto got = file->read_at(0, bytes);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  const auto mime_type = image_mime_type(bytes);
  if (!mime_type) return std::nullopt;
  return Json{{"type", "image"}, {"data", base64(bytes)}, {"mimeType", *mime_type}};
}

}  // namespace vantrel
