// The token file on POSIX: opened once, and its owner and mode looked at on
// the file opened, not on a path that may change meanwhile.
#include "token_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform_text.hpp"

namespace vantrel {
namespace {

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::expected<std::string, std::string> read_token_file(const std::filesystem::path& path) {
  const std::string shown = path_text(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected("cannot open the token file " + shown + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected("cannot look at the token file " + shown + ": " + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return std::unexpected("the token file " + shown + " is not a regular file");
  if (status.st_uid != ::geteuid()) {
    return std::unexpected("the token file " + shown + " belongs to another user; use a file of your own");
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return std::unexpected("the token file " + shown + " may be read or changed by other users (mode " +
                           octal_mode(status.st_mode) + "); make it private with chmod 600 " + shown);
  }
  std::string line;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("cannot read the token file " + shown + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    const auto end = chunk.find('\n');
    line.append(chunk.substr(0, end));
    if (end != std::string_view::npos || line.size() > 4096) break;
  }
  return line;
}

}  // namespace vantrel
