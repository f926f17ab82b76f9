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

/// A look at a file that holds `bytes` and was `size` bytes long when it was
/// opened: its reads serve all the bytes, as those of a file that its writer
/// went on with since.
inline OpenedFile scripted_look(std::shared_ptr<const std::string> bytes, std::uint64_t size) {
  return OpenedFile{size, [bytes](std::uint64_t offset, std::span<char> into) -> std::optional<std::size_t> {
                      if (offset >= bytes->size()) return 0;
                      const std::size_t n =
                          std::min<std::size_t>(into.size(), bytes->size() - static_cast<std::size_t>(offset));
                      std::memcpy(into.data(), bytes->data() + offset, n);
                      return n;
                    }};
}

/// A file, whatever name is asked for, that each look finds as `next` gives
/// it (absent: there is no file).
inline FileReader scripted_file(std::function<std::optional<std::string>()> next) {
  return FileReader{[next = std::move(next)](const std::filesystem::path&) -> std::expected<OpenedFile, FileRefusal> {
    auto found = next();
    if (!found) return std::unexpected(FileRefusal{FileRefusal::Kind::CannotOpen, "No such file or directory"});
    const std::uint64_t size = found->size();
    return scripted_look(std::make_shared<const std::string>(std::move(*found)), size);
  }};
}

}  // namespace vantrel::testing
