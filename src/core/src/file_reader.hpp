// Reading a local file in pieces: how the transaction query reads the export
// files the application writes, while it writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace vantrel {

/// A file's bytes as they are (whether they are UTF-8 is the caller's to
/// judge), asked for by path each time, so that a file the application has
/// not made yet, or has made anew, is found.
struct FileReader {
  /// The file's size in bytes; absent when it is not a regular file.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> size;
  /// Reads up to `into.size()` bytes from `offset` into `into`; how many it
  /// read (fewer only at the end of the file), absent when the file cannot
  /// be read.
  std::function<std::optional<std::size_t>(const std::filesystem::path&, std::uint64_t offset, std::span<char> into)>
      read;
};

/// The reader of the local file system.
FileReader local_files();

}  // namespace vantrel
