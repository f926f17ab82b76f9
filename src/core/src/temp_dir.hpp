// Where this process keeps its temporary export files, and the process id
// their names need: the one seam for them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace vantrel {

/// This process's id.
std::uint64_t process_id();

/// This process's private folder, held open from when it is made: what is in
/// it is reached through its handle (open_regular_file_in, remove), never by
/// its path, so that a rename of it or of any folder above it cannot change
/// what is read or removed. When the last holder lets it go it is removed
/// with what it holds, found by its handle where it was renamed to within the
/// temporary folder.
class PrivateFolder {
 public:
  struct Held;  // the platform's handles: temp_dir_posix.cpp, temp_dir_win32.cpp

  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  /// Its path as the application is told it: in the temporary folder with
  /// that folder's links resolved (on POSIX).
  const std::filesystem::path& path() const { return path_; }

  /// Its handle: a descriptor on POSIX, a HANDLE on Windows.
  std::intptr_t native_handle() const;

  /// Removes the file `name` from it. Fails with the system's reason when a
  /// file of that name is there and cannot be removed.
  [[nodiscard]] std::expected<void, std::string> remove(const std::filesystem::path& name) const;

 private:
  friend std::expected<std::shared_ptr<const PrivateFolder>, Error> private_temp_dir();
  PrivateFolder(std::filesystem::path path, std::unique_ptr<Held> held);

  /// A new one in the user's temporary folder; sweeps away those that this
  /// user's ended processes left there.
  [[nodiscard]] static std::expected<std::shared_ptr<const PrivateFolder>, Error> make();

  /// Whether its path still leads to it: false once it was removed or renamed.
  bool still_named() const;

  std::filesystem::path path_;
  std::unique_ptr<Held> held_;
};

/// The folder for this process's temporary files: a new one named
/// "vantrel-{pid}-{random}" in the user's temporary folder (TMPDIR, TMP, TEMP
/// or TEMPDIR, else /tmp; on Windows GetTempPath), private to the user (mode
/// 0700 on POSIX), made when it is not there (on first use, or after it was
/// removed or renamed) and removed with what it holds when the process ends or
/// a signal ends it (signal_cleanup.hpp). On POSIX the temporary folder, its
/// links resolved, must belong to this user or root and, when others may
/// write to it, have the sticky bit, which keeps them from renaming what is
/// not theirs. Making one, it removes the folders that this user's earlier
/// processes left behind, those named after a process that no longer runs
/// (renamed ones too: only the "vantrel-{pid}-" part counts). Fails with
/// TempDirUnavailable (the temporary folder and the reason: the system's, or
/// why the folder is unsafe) when none can be made; a later call tries again.
[[nodiscard]] std::expected<std::shared_ptr<const PrivateFolder>, Error> private_temp_dir();

/// The environment variable that names the user's temporary folder, the
/// first of those the platform reads: TMPDIR on POSIX, TMP on Windows
/// (GetTempPath's first).
std::string_view temp_folder_variable();

/// Who may change what a folder holds.
struct FolderAccess {
  std::uint64_t owner;    // the owner's user id
  bool others_may_write;  // its group or everyone
  bool sticky;            // others may not rename or remove what is not theirs
};

/// Why a temporary folder with `access` is unsafe for the files of user
/// `user`, worded to follow "it": another user than `user` or root owns it,
/// or others may write to it without the sticky bit; absent when it is safe.
std::optional<std::string> unsafe_temp_folder(const FolderAccess& access, std::uint64_t user);

/// The process id a private folder's name carries ("vantrel-{pid}-{rest}",
/// pid from 1, rest not empty); absent for any other name.
std::optional<std::uint64_t> private_dir_owner(std::string_view name);

}  // namespace vantrel
