// Named files on POSIX: opened with O_NONBLOCK, which keeps open() of a FIFO or a device from
// waiting for the other end, then their type taken from the open descriptor, so that what was
// checked is what is used.
#include "named_file.hpp"

#include "status_codes.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelkor_sim {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

FileRefusal not_regular() { return {status::FileAccessError, "not a regular file"}; }

// The descriptor when it is a regular file; it is closed otherwise. A regular file ignores
// O_NONBLOCK, so it is read and written as any other.
std::expected<int, FileRefusal> regular(int descriptor) {
  struct stat file{};
  FileRefusal refusal = not_regular();
  if (::fstat(descriptor, &file) != 0) refusal = {status::FileAccessError, last_error().message()};
  else if (S_ISREG(file.st_mode)) return descriptor;
  ::close(descriptor);
  return std::unexpected(std::move(refusal));
}

}  // namespace

NamedFile::NamedFile(NamedFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

NamedFile& NamedFile::operator=(NamedFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

NamedFile::~NamedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<std::string, std::error_code> NamedFile::read_all() const {
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::pread(descriptor_, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got == 0) return text;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, std::error_code> NamedFile::write_at(std::uint64_t offset, std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::uint64_t>(put);
  }
  return {};
}

std::expected<std::uint64_t, std::error_code> NamedFile::size() const {
  struct stat file{};
  if (::fstat(descriptor_, &file) != 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(file.st_size);
}

std::expected<NamedFile, FileRefusal> open_to_read(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(FileRefusal{status::InputFileDirInvalid, "no such file"});
    return std::unexpected(FileRefusal{status::FileAccessError, last_error().message()});
  }
  auto file = regular(descriptor);
  if (!file) return std::unexpected(std::move(file.error()));
  return NamedFile(*file);
}

std::expected<NamedFile, FileRefusal> open_to_write(const std::filesystem::path& path) {
  // Not O_TRUNC: only a file found to be a regular one is emptied.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    // A FIFO that nothing reads, or a socket.
    if (errno == ENXIO) return std::unexpected(not_regular());
    return std::unexpected(FileRefusal{status::FileAccessError, last_error().message()});
  }
  auto file = regular(descriptor);
  if (!file) return std::unexpected(std::move(file.error()));
  NamedFile named(*file);
  if (::ftruncate(*file, 0) != 0) return std::unexpected(FileRefusal{status::FileAccessError, last_error().message()});
  return named;
}

}  // namespace zelkor_sim
