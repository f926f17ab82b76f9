// A file behind the FileReader seam whose bytes a test scripts, for the
// tests of reading an export while it is written.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "file_reader.hpp"

namespace vantrel::testing {

/// A file, whatever path is asked for, that each look at its size finds as
/// `next` gives it (absent: there is no file), and that reads serve as found.
inline FileReader scripted_file(std::function<std::optional<std::string>()> next) {
  auto found = std::make_shared<std::optional<std::string>>();
  return FileReader{
      [found, next = std::move(next)](const std::filesystem::path&) -> std::optional<std::uint64_t> {
        *found = next();
        if (!*found) return std::nullopt;
        return (*found)->size();
      },
      [found](const std::filesystem::path&, std::uint64_t offset, std::span<char> into) -> std::optional<std::size_t> {
        if (!*found) return std::nullopt;
        const std::string& bytes = **found;
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), bytes.data() + offset, n);
        return n;
      }};
}

}  // namespace vantrel::testing
