// The private folder on POSIX: the temporary folder opened and checked, the
// folder made in it with mkdirat and held open, and every later step through
// those two descriptors (openat, fstatat, unlinkat); getpid and kill for the
// sweep.
#include "temp_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "platform_text.hpp"
#include "signal_cleanup.hpp"

namespace vantrel {

struct PrivateFolder::Held {
  int parent = -1;   // the temporary folder it was made in
  int folder = -1;
  std::string name;  // its name in the temporary folder, as it was made
  std::optional<RemovedOnSignal> on_signal;

  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    // Before the descriptors that a handler would use are closed.
    on_signal.reset();
    if (folder >= 0) close(folder);
    if (parent >= 0) close(parent);
  }
};

namespace {

std::string system_reason(int error) { return std::generic_category().message(error); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

/// The user's temporary folder as the environment names it; it may not exist.
std::filesystem::path temp_base() {
  // The variables std::filesystem::temp_directory_path reads, which fails
  // without saying which folder is missing.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

void remove_tree(int parent, const char* name);

// Removes what the folder `fd` holds; closes `fd`.
void empty_folder(int fd) {
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    remove_tree(fd, entry->d_name);
  }
  closedir(entries);
}

// Removes `name` from the open folder `parent`, with what it holds when it is
// a folder; a link is removed, never followed.
void remove_tree(int parent, const char* name) {
  struct stat status {};
  if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    unlinkat(parent, name, 0);
    return;
  }
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  empty_folder(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

// A descriptor of the open folder `fd` with a read position of its own, for
// listing it; -1 on failure.
int listing_of(int fd) { return openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Removes the private folders in the open folder `parent` that this user's
// processes left behind, those named after a process that no longer runs.
void remove_abandoned(int parent) {
  const int fd = listing_of(parent);
  DIR* entries = fd < 0 ? nullptr : fdopendir(fd);
  if (entries == nullptr) {
    if (fd >= 0) close(fd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const auto pid = private_dir_owner(entry->d_name);
    if (!pid || *pid == process_id() || *pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) continue;
    struct stat status {};
    if (fstatat(parent, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid()) {
      continue;
    }
    // Another user's process of that id answers EPERM: it runs.
    if (kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
    remove_tree(parent, entry->d_name);
  }
  closedir(entries);
}

// Where in the open folder `parent` the folder `self` is now: `name`, or what
// it was renamed to; empty when it is in neither.
std::string current_name(int parent, const std::string& name, const struct stat& self) {
  struct stat status {};
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && same_file(status, self)) return name;
  const int fd = listing_of(parent);
  DIR* entries = fd < 0 ? nullptr : fdopendir(fd);
  if (entries == nullptr) {
    if (fd >= 0) close(fd);
    return {};
  }
  std::string found;
  while (const dirent* entry = readdir(entries)) {
    if (fstatat(parent, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && same_file(status, self)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(entries);
  return found;
}

// A name for a new private folder: "vantrel-{pid}-" and six characters
// nobody can guess, as mkdtemp makes them.
std::expected<std::string, int> random_name() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (getentropy(random, sizeof random) != 0) return std::unexpected(errno);
  std::string name = "vantrel-" + std::to_string(getpid()) + "-";
  for (unsigned char byte : random) name += alphabet[byte % (sizeof alphabet - 1)];
  return name;
}

}  // namespace

std::uint64_t process_id() { return static_cast<std::uint64_t>(getpid()); }

std::string_view temp_folder_variable() { return "TMPDIR"; }

PrivateFolder::~PrivateFolder() {
  const Held& held = *held_;
  if (const int fd = listing_of(held.folder); fd >= 0) empty_folder(fd);
  struct stat self {};
  if (fstat(held.folder, &self) != 0 || self.st_nlink == 0) return;
  if (const std::string name = current_name(held.parent, held.name, self); !name.empty()) {
    unlinkat(held.parent, name.c_str(), AT_REMOVEDIR);
  }
}

PrivateFolder::PrivateFolder(std::filesystem::path path, std::unique_ptr<Held> held)
    : path_(std::move(path)), held_(std::move(held)) {}

std::intptr_t PrivateFolder::native_handle() const { return held_->folder; }

std::expected<void, std::string> PrivateFolder::remove(const std::filesystem::path& name) const {
  if (unlinkat(held_->folder, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(system_reason(errno));
  return {};
}

bool PrivateFolder::still_named() const {
  struct stat self {};
  struct stat named {};
  return fstat(held_->folder, &self) == 0 && self.st_nlink > 0 &&
         fstatat(held_->parent, held_->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(self, named);
}

std::expected<std::shared_ptr<const PrivateFolder>, Error> PrivateFolder::make() {
  const std::filesystem::path given = temp_base();
  const auto unavailable = [&](std::string reason) {
    return std::unexpected(Error::TempDirUnavailable{path_text(given), std::move(reason)});
  };
  // The folder as the application is told it, so that a link changed later
  // cannot lead it elsewhere.
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(given, ec);
  if (ec) return unavailable(ec.message());
  auto held = std::make_unique<Held>();
  held->parent = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (held->parent < 0 || fstat(held->parent, &status) != 0) return unavailable(system_reason(errno));
  const FolderAccess access{status.st_uid, (status.st_mode & (S_IWGRP | S_IWOTH)) != 0,
                            (status.st_mode & S_ISVTX) != 0};
  if (auto unsafe = unsafe_temp_folder(access, geteuid())) {
    // Named as it is, or through a link.
    std::filesystem::path named = std::filesystem::absolute(given, ec).lexically_normal();
    if (!named.has_filename()) named = named.parent_path();
    if (named == resolved) return unavailable("it " + *unsafe);
    return unavailable("it leads to " + path_text(resolved) + ", which " + *unsafe);
  }

  // A name that is taken (a chance in 62^6) is tried again.
  for (int attempt = 0;; ++attempt) {
    auto name = random_name();
    if (!name) return unavailable(system_reason(name.error()));
    if (mkdirat(held->parent, name->c_str(), 0700) == 0) {
      held->name = std::move(*name);
      break;
    }
    if (errno != EEXIST) return unavailable(system_reason(errno));
    if (attempt == 100) return unavailable("every name tried was taken");
  }
  held->folder = openat(held->parent, held->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat made {};
  if (held->folder < 0 || fstat(held->folder, &made) != 0) {
    const int error = errno;
    unlinkat(held->parent, held->name.c_str(), AT_REMOVEDIR);
    return unavailable(system_reason(error));
  }
  if (made.st_uid != geteuid() || (made.st_mode & 077) != 0) return unavailable("the folder made in it was replaced");
  held->on_signal.emplace(held->folder, held->parent, held->name);
  remove_abandoned(held->parent);
  std::filesystem::path path = resolved / held->name;
  return std::shared_ptr<const PrivateFolder>(new PrivateFolder(std::move(path), std::move(held)));
}

}  // namespace vantrel
