// The file-size limit on POSIX: RLIMIT_FSIZE, with SIGXFSZ ignored.
#include "file_size_limit.hpp"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <sys/resource.h>

namespace zelkor_sim {
namespace {

std::string last_error() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

std::expected<void, std::string> limit_file_size(std::uint64_t bytes) {
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return std::unexpected("cannot ignore SIGXFSZ");
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return std::unexpected(last_error());
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    return std::unexpected("cannot limit files to " + std::to_string(bytes) + " bytes: " + last_error());
  }
  return {};
}

}  // namespace zelkor_sim
