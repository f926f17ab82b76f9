// The files at the paths that clients name: capture files to load, and report exports and
// images to write. Each is opened without blocking and used only when it is a regular file (or,
// to write, a new one), so that a FIFO, a device or a directory named as a path is refused at
// once instead of holding up the one thread that runs every client's commands.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zelkor_sim {

/// Why a named file was not opened: the status the command answers, and the reason for the
/// application's log.
struct FileRefusal {
  std::int32_t status;  // InputFileDirInvalid or FileAccessError
  std::string reason;
};

/// An open regular file, closed when it goes.
class NamedFile {
 public:
  NamedFile(NamedFile&& other) noexcept;
  NamedFile& operator=(NamedFile&& other) noexcept;
  NamedFile(const NamedFile&) = delete;
  NamedFile& operator=(const NamedFile&) = delete;
  ~NamedFile();

  /// The whole file from its start, or the system's error.
  [[nodiscard]] std::expected<std::string, std::error_code> read_all() const;

  /// Writes all of `bytes` from byte `offset` on, or gives the system's error, such as a full
  /// disk's; part of them may be written then.
  [[nodiscard]] std::expected<void, std::error_code> write_at(std::uint64_t offset, std::string_view bytes) const;

  /// The file's size now, or the system's error.
  [[nodiscard]] std::expected<std::uint64_t, std::error_code> size() const;

 private:
  friend std::expected<NamedFile, FileRefusal> open_to_read(const std::filesystem::path& path);
  friend std::expected<NamedFile, FileRefusal> open_to_write(const std::filesystem::path& path);
  explicit NamedFile(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

/// Opens the regular file at `path` to read. Fails with InputFileDirInvalid when there is no
/// such file, and FileAccessError when it is anything but a regular file or cannot be opened.
[[nodiscard]] std::expected<NamedFile, FileRefusal> open_to_read(const std::filesystem::path& path);

/// Opens the file at `path` to write, made when there is none and emptied when it is a
/// regular file. Fails with FileAccessError when it is anything else (which is left as it is)
/// or cannot be made, opened or emptied.
[[nodiscard]] std::expected<NamedFile, FileRefusal> open_to_write(const std::filesystem::path& path);

}  // namespace zelkor_sim
