// The private folder on Windows: CreateDirectoryW with a random name, then a
// handle to it that lets nobody rename or remove it while held (no
// FILE_SHARE_DELETE), through which what it holds is reached and removed;
// OpenProcess and the folders' owners for the sweep.
#include "temp_dir.hpp"

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "folder_relative_win32.hpp"
#include "platform_text.hpp"
#include "signal_cleanup.hpp"

namespace vantrel {

struct PrivateFolder::Held {
  HANDLE folder = INVALID_HANDLE_VALUE;
  std::optional<RemovedOnSignal> on_signal;

  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { close(); }

  void close() {
    // Before the handle that a handler would use is closed.
    on_signal.reset();
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    folder = INVALID_HANDLE_VALUE;
  }
};

namespace {

// The system's text for an error code, without the full stop and line end
// Windows ends it with.
std::string system_reason(DWORD error) {
  std::string text = std::system_category().message(static_cast<int>(error));
  while (!text.empty() && (text.back() == '.' || text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::filesystem::path temp_base() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return std::filesystem::path(L".");
  std::wstring text(buffer, n);
  // GetTempPath ends the folder with a backslash; a message names it without.
  if (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return std::filesystem::path(text);
}

// Whether the process of that id has ended: there is none (a process that
// cannot be opened for want of rights still runs), or it has an exit code.
bool process_gone(std::uint64_t pid) {
  if (pid > MAXDWORD) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

// Whether this process's user owns `dir`.
bool owned_by_this_user(const std::filesystem::path& dir) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool same = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
      same = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) != FALSE;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return same;
}

// Whether the private folder `dir`, named after process `pid`, was left by
// a process of this user that no longer runs.
bool abandoned(const std::filesystem::path& dir, std::uint64_t pid) {
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  return owned_by_this_user(dir) && process_gone(pid);
}

// Removes the private folders in `base` that earlier processes left behind.
void remove_abandoned(const std::filesystem::path& base) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(base, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const auto pid = private_dir_owner(path_text(it->path().filename()));
    if (!pid || *pid == process_id() || !abandoned(it->path(), *pid)) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

// The names of the files in the open folder `folder`.
std::vector<std::wstring> file_names(HANDLE folder) {
  std::vector<std::wstring> names;
  alignas(8) unsigned char buffer[16 * 1024];
  for (auto kind = FileFullDirectoryRestartInfo; GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer);
       kind = FileFullDirectoryInfo) {
    for (auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer);;
         entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(reinterpret_cast<const unsigned char*>(entry) +
                                                              entry->NextEntryOffset)) {
      if (!(entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        names.emplace_back(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      }
      if (entry->NextEntryOffset == 0) break;
    }
  }
  return names;
}

}  // namespace

std::uint64_t process_id() { return GetCurrentProcessId(); }

std::string_view temp_folder_variable() { return "TMP"; }

PrivateFolder::~PrivateFolder() {
  for (const std::wstring& name : file_names(held_->folder)) remove_in_folder(held_->folder, name);
  // Its handle kept it where it was made until now.
  held_->close();
  RemoveDirectoryW(path_.c_str());
}

PrivateFolder::PrivateFolder(std::filesystem::path path, std::unique_ptr<Held> held)
    : path_(std::move(path)), held_(std::move(held)) {}

std::intptr_t PrivateFolder::native_handle() const { return reinterpret_cast<std::intptr_t>(held_->folder); }

std::expected<void, std::string> PrivateFolder::remove(const std::filesystem::path& name) const {
  if (const DWORD error = remove_in_folder(held_->folder, name.native()); error != ERROR_SUCCESS) {
    return std::unexpected(system_reason(error));
  }
  return {};
}

// Its handle keeps it from being renamed or removed.
bool PrivateFolder::still_named() const { return true; }

std::expected<std::shared_ptr<const PrivateFolder>, Error> PrivateFolder::make() {
  const std::filesystem::path base = temp_base();
  const auto unavailable = [&](std::string reason) {
    return std::unexpected(Error::TempDirUnavailable{path_text(base), std::move(reason)});
  };
  static constexpr wchar_t hex[] = L"0123456789abcdef";
  // A name nobody can guess, so that no file is there before this process
  // puts one in; a taken name (a chance in 2^64) is tried again.
  std::filesystem::path dir;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 8) return unavailable("every name tried was taken");
    unsigned char random[8];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      return unavailable("no random numbers for its name");
    }
    std::wstring name = L"vantrel-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (unsigned char byte : random) {
      name += hex[byte >> 4];
      name += hex[byte & 15];
    }
    dir = base / name;
    if (CreateDirectoryW(dir.c_str(), nullptr)) break;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return unavailable(system_reason(error));
  }
  auto held = std::make_unique<Held>();
  // Without FILE_SHARE_DELETE: while this handle is open, nobody can rename
  // or remove the folder. Without DELETE access, so that others may still
  // list it without sharing deletion.
  held->folder = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  if (held->folder == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(held->folder, &info)) {
    const DWORD error = GetLastError();
    RemoveDirectoryW(dir.c_str());
    return unavailable(system_reason(error));
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return unavailable("the folder made in it was replaced");
  }
  held->on_signal.emplace(reinterpret_cast<std::intptr_t>(held->folder), -1, dir);
  remove_abandoned(base);
  return std::shared_ptr<const PrivateFolder>(new PrivateFolder(std::move(dir), std::move(held)));
}

}  // namespace vantrel
