// The temporary-folder rules that need no system call, and the one private
// folder of the process; the platform's part is in temp_dir_posix.cpp and
// temp_dir_win32.cpp.
#include "temp_dir.hpp"

#include <charconv>
#include <mutex>
#include <utility>

namespace vantrel {

std::expected<std::shared_ptr<const PrivateFolder>, Error> private_temp_dir() {
  static std::mutex mutex;
  static std::shared_ptr<const PrivateFolder> current;
  std::lock_guard lock(mutex);
  if (current && current->still_named()) return current;
  // A folder renamed away is let go, and so removed once no query reads it.
  current.reset();
  auto made = PrivateFolder::make();
  if (!made) return made;
  current = std::move(*made);
  return current;
}

std::optional<std::string> unsafe_temp_folder(const FolderAccess& access, std::uint64_t user) {
  if (access.owner != user && access.owner != 0) {
    return "belongs to another user (uid " + std::to_string(access.owner) + ")";
  }
  if (access.others_may_write && !access.sticky) return "can be written by other users and has no sticky bit";
  return std::nullopt;
}

std::optional<std::uint64_t> private_dir_owner(std::string_view name) {
  constexpr std::string_view prefix = "vantrel-";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || name[0] == '0') return std::nullopt;
  std::uint64_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash) return std::nullopt;
  return pid;
}

}  // namespace vantrel
