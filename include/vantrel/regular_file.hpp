// Regular file: how the programs open every file they read, and the one they
// append to. The open never blocks, whatever the name turns out to be, and
// what it opened is then kept only when it is a regular file, so that a FIFO,
// a device or a folder in the place of a file neither stalls a program nor
// feeds it (nor takes what it writes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

class PrivateFolder;

/// Why a file was not opened, with the reason in words: the system's, or
/// what is there instead.
struct FileRefusal {
  enum class Kind {
    CannotOpen,  // nothing there, or the system refused to open it
    NotRegular,  // a FIFO, a device, a folder or a link where the file was to be
    NotOurs,     // a file of another user where only this user's belong
  };
  Kind kind;
  std::string reason;
};

/// An open file's handle: a descriptor on POSIX, a HANDLE on Windows; closed
/// when this is destroyed, -1 once moved from.
class FileHandle {
 public:
  explicit FileHandle(std::intptr_t handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  std::intptr_t get() const { return handle_; }

 private:
  std::intptr_t handle_;
};

/// A regular file open for reading; closed when this is destroyed.
class RegularFile {
 public:
  /// Its size in bytes when it was opened.
  std::uint64_t size() const { return size_; }

  /// Reads up to `into.size()` bytes from `offset` into `into`: how many it
  /// read (fewer only at the end of the file), absent when the read failed.
  std::optional<std::size_t> read_at(std::uint64_t offset, std::span<char> into) const;

 private:
  friend std::expected<RegularFile, FileRefusal> open_regular_file(const std::filesystem::path& path);
  friend std::expected<RegularFile, FileRefusal> open_regular_file_in(const PrivateFolder& folder,
                                                                       const std::filesystem::path& name);
  RegularFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}

  FileHandle handle_;
  std::uint64_t size_;
};

/// A regular file open to append to; closed when this is destroyed.
class AppendedFile {
 public:
  /// Its size in bytes when it was opened.
  std::uint64_t size() const { return size_; }

  /// Writes `bytes` at the end of the file in one piece, so that lines that
  /// other writers append meanwhile fall before or after them. Fails with the
  /// system's reason when not all of them were written.
  [[nodiscard]] std::expected<void, std::string> append(std::string_view bytes) const;

 private:
  friend std::expected<AppendedFile, FileRefusal> open_regular_file_to_append(const std::filesystem::path& path);
  AppendedFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}

  FileHandle handle_;
  std::uint64_t size_;
};

/// Opens the file at `path` to read (a link to a regular file is followed):
/// without waiting for a writer (O_NONBLOCK), then kept only when what was
/// opened is a regular file. Fails with CannotOpen and the system's reason,
/// or NotRegular.
[[nodiscard]] std::expected<RegularFile, FileRefusal> open_regular_file(const std::filesystem::path& path);

/// Opens the file `name` in this process's private folder through the
/// folder's handle, never by the folder's path, so that a rename of the folder
/// or of any folder above it cannot change what is opened; as
/// open_regular_file, but a link is refused (NotRegular) rather than followed,
/// and on POSIX a file that neither this user nor root owns is refused with
/// NotOurs (on Windows the folder's access list keeps other users out).
[[nodiscard]] std::expected<RegularFile, FileRefusal> open_regular_file_in(const PrivateFolder& folder,
                                                                           const std::filesystem::path& name);

/// Opens the file at `path` to append to, making it when it is not there,
/// private to this user (mode 0600 on POSIX; on Windows an access list of
/// this user alone); a link is followed. As open_regular_file, it waits for
/// no reader and keeps only a regular file; on POSIX a file that neither
/// this user nor root owns is refused with NotOurs, so that nothing is
/// written into another user's file. Fails with CannotOpen and the system's
/// reason, NotRegular or NotOurs.
[[nodiscard]] std::expected<AppendedFile, FileRefusal> open_regular_file_to_append(const std::filesystem::path& path);

}  // namespace vantrel
