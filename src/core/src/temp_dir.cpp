// The temporary-directory seam: mkdtemp and getpid on POSIX, %TEMP% on
// Windows.
#include "temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <string>
#include <system_error>

namespace vantrel {

#ifdef _WIN32

std::uint64_t process_id() { return GetCurrentProcessId(); }

std::optional<std::filesystem::path> private_temp_dir() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return std::nullopt;
  return dir;
}

#else

namespace {

// The private directory, made once; removed by the destructor that runs at
// process exit.
class PrivateDir {
 public:
  PrivateDir() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::string name = (base / "vantrel-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path_ = name;  // mode 0700, a name nobody could guess
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir() {
    std::error_code ignored;
    if (path_) std::filesystem::remove_all(*path_, ignored);
  }

  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  std::optional<std::filesystem::path> path_;
};

}  // namespace

std::uint64_t process_id() { return static_cast<std::uint64_t>(getpid()); }

std::optional<std::filesystem::path> private_temp_dir() {
  static const PrivateDir dir;
  return dir.path();
}

#endif

}  // namespace vantrel
