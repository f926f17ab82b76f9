// Looking at a local file in pieces: how the programs read the export files
// the application writes, while it writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "regular_file.hpp"

namespace vantrel {

class PrivateFolder;

/// A file opened for one look at it.
struct OpenedFile {
  std::uint64_t size = 0;  // when it was opened
  /// Reads up to `into.size()` bytes from `offset` into `into`, from the file
  /// that was opened: how many it read (fewer only at the end of the file),
  /// absent when the read failed.
  std::function<std::optional<std::size_t>(std::uint64_t offset, std::span<char> into)> read;
};

/// How a file's bytes are read as they are (whether they are UTF-8 is the
/// caller's to judge): opened afresh for each look, so that a file the
/// application has not made yet, or has made anew, is found.
struct FileReader {
  /// The file `name` names, opened for a look; fails as open_regular_file
  /// does: CannotOpen while there is none to open, NotRegular or NotOurs when
  /// what is there is not a file to read.
  std::function<std::expected<OpenedFile, FileRefusal>(const std::filesystem::path& name)> open;
};

/// The files that paths name (open_regular_file).
FileReader local_files();

/// The files that names in `folder` name, reached through the folder's
/// handle (open_regular_file_in), which the reader holds.
FileReader files_in(std::shared_ptr<const PrivateFolder> folder);

}  // namespace vantrel
