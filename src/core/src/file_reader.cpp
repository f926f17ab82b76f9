// The readers of the local file system: each look one open regular file,
// read from at offsets.
#include "file_reader.hpp"

#include <utility>

#include "temp_dir.hpp"

namespace vantrel {
namespace {

std::expected<OpenedFile, FileRefusal> opened(std::expected<RegularFile, FileRefusal> file) {
  if (!file) return std::unexpected(std::move(file.error()));
  auto held = std::make_shared<const RegularFile>(std::move(*file));
  return OpenedFile{held->size(), [held](std::uint64_t offset, std::span<char> into) {
                      return held->read_at(offset, into);
                    }};
}

}  // namespace

FileReader local_files() {
  return FileReader{[](const std::filesystem::path& path) { return opened(open_regular_file(path)); }};
}

FileReader files_in(std::shared_ptr<const PrivateFolder> folder) {
  return FileReader{[folder = std::move(folder)](const std::filesystem::path& name) {
    return opened(open_regular_file_in(*folder, name));
  }};
}

}  // namespace vantrel
