// The reader of the local file system: a stat for the size, and one sized
// read from an offset.
#include "file_reader.hpp"

#include <fstream>
#include <system_error>

namespace vantrel {
namespace {

std::optional<std::uint64_t> file_size(const std::filesystem::path& path) {
  // A directory opens as a stream on POSIX and reports a bogus size.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

std::optional<std::size_t> read_at(const std::filesystem::path& path, std::uint64_t offset, std::span<char> into) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return std::nullopt;
  in.read(into.data(), static_cast<std::streamsize>(into.size()));
  if (in.bad()) return std::nullopt;
  return static_cast<std::size_t>(in.gcount());
}

}  // namespace

FileReader local_files() { return FileReader{file_size, read_at}; }

}  // namespace vantrel
