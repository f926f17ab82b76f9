// Regular file on POSIX: open or openat with O_NONBLOCK, then fstat; pread,
// and write to a file opened with O_APPEND.
#include "regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "temp_dir.hpp"

namespace vantrel {
namespace {

std::string what_is_there(mode_t mode) {
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

FileRefusal cannot_open(int error) {
  return {FileRefusal::Kind::CannotOpen, std::generic_category().message(error)};
}

// The size of what the open with O_NONBLOCK that gave `fd` opened, when it is
// a regular file (and, for `only_ours`, one of this user or root); otherwise
// the refusal, `fd` closed.
std::expected<std::uint64_t, FileRefusal> checked_size(int fd, bool only_ours) {
  struct stat status {};
  std::optional<FileRefusal> refusal;
  if (fstat(fd, &status) != 0) {
    refusal = cannot_open(errno);
  } else if (!S_ISREG(status.st_mode)) {
    refusal = FileRefusal{FileRefusal::Kind::NotRegular, what_is_there(status.st_mode)};
  } else if (only_ours && status.st_uid != geteuid() && status.st_uid != 0) {
    refusal = FileRefusal{FileRefusal::Kind::NotOurs,
                          "it belongs to another user (uid " + std::to_string(status.st_uid) + ")"};
  } else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Reads of a regular file then wait for the disk as they would otherwise.
    refusal = cannot_open(errno);
  }
  if (refusal) {
    close(fd);
    return std::unexpected(std::move(*refusal));
  }
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

std::optional<std::size_t> RegularFile::read_at(std::uint64_t offset, std::span<char> into) const {
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t n = pread(static_cast<int>(handle_.get()), into.data() + got, into.size() - got,
                            static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::expected<RegularFile, FileRefusal> open_regular_file(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(cannot_open(errno));
  auto size = checked_size(fd, false);
  if (!size) return std::unexpected(std::move(size.error()));
  return RegularFile(fd, *size);
}

std::expected<void, std::string> AppendedFile::append(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = write(static_cast<int>(handle_.get()), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::generic_category().message(errno));
    if (n == 0) return std::unexpected(std::string("nothing could be written"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<AppendedFile, FileRefusal> open_regular_file_to_append(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    // A FIFO that nobody reads: the open without waiting fails with ENXIO.
    struct stat status {};
    if (error == ENXIO && stat(path.c_str(), &status) == 0) {
      return std::unexpected(FileRefusal{FileRefusal::Kind::NotRegular, what_is_there(status.st_mode)});
    }
    return std::unexpected(cannot_open(error));
  }
  auto size = checked_size(fd, true);
  if (!size) return std::unexpected(std::move(size.error()));
  return AppendedFile(fd, *size);
}

std::expected<RegularFile, FileRefusal> open_regular_file_in(const PrivateFolder& folder,
                                                             const std::filesystem::path& name) {
  const int fd = openat(static_cast<int>(folder.native_handle()), name.c_str(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(FileRefusal{FileRefusal::Kind::NotRegular, "it is a symbolic link"});
    return std::unexpected(cannot_open(errno));
  }
  auto size = checked_size(fd, true);
  if (!size) return std::unexpected(std::move(size.error()));
  return RegularFile(fd, *size);
}

}  // namespace vantrel
