// Image content: a picture file on this host as an MCP image content item,
// so that a model sees the screenshot rather than only its path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json_value.hpp"

namespace vantrel {

/// The largest file sent inline; a bigger picture stays a path.
inline constexpr std::uintmax_t max_inline_image_bytes = 2 * 1024 * 1024;

/// "image/png" or "image/jpeg" when `bytes` start with that format's
/// signature; absent for anything else.
std::optional<std::string_view> image_mime_type(std::string_view bytes);

/// `bytes` in base64 (the standard alphabet, padded).
std::string base64(std::string_view bytes);

/// The image content item ({"type": "image", "data", "mimeType"}) of the file
/// at `path`; absent when it cannot be read, is not a regular file
/// (open_regular_file), is larger than max_inline_image_bytes, or is neither
/// PNG nor JPEG by its signature.
std::optional<Json> image_content(const std::filesystem::path& path);

}  // namespace vantrel
