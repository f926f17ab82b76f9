// Regular file on Windows: CreateFileW, or NtCreateFile relative to the
// private folder's handle; then the handle's type and attributes; ReadFile at
// an offset, and WriteFile to a file opened with FILE_APPEND_DATA alone, made
// with an access list of its user alone.
#include "regular_file.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "folder_relative_win32.hpp"
#include "platform_text_win32.hpp"
#include "temp_dir.hpp"

namespace vantrel {
namespace {

FileRefusal cannot_open(DWORD error) { return {FileRefusal::Kind::CannotOpen, system_message(error, "")}; }

// The size of what `file` (null: the open failed with `error`) opened, when it
// is a regular file on a disk; otherwise the refusal, `file` closed. Opening
// a pipe or a device by name returns at once, waiting for no other end.
std::expected<std::uint64_t, FileRefusal> checked_size(HANDLE file, DWORD error) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return std::unexpected(cannot_open(error));
  std::optional<FileRefusal> refusal;
  // Each a single query: GetFileInformationByHandle asks the volume too.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  FILE_STANDARD_INFO standard{};
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_PIPE) {
    refusal = FileRefusal{FileRefusal::Kind::NotRegular, "it is a pipe"};
  } else if (type != FILE_TYPE_DISK) {
    refusal = FileRefusal{FileRefusal::Kind::NotRegular, "it is a device"};
  } else if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
             !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    refusal = cannot_open(GetLastError());
  } else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    refusal = FileRefusal{FileRefusal::Kind::NotRegular, "it is a link"};
  } else if (standard.Directory) {
    refusal = FileRefusal{FileRefusal::Kind::NotRegular, "it is a folder"};
  }
  if (refusal) {
    CloseHandle(file);
    return std::unexpected(std::move(*refusal));
  }
  return static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A security descriptor that lets this process's user alone at a file made
// with it, taking nothing from the folder's inheritable entries.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!known) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    ready_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
             AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  /// The attributes to make the file with; null when the user could not be
  /// known, and the file is then not made.
  SECURITY_ATTRIBUTES* attributes() {
    if (!ready_) return nullptr;
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    return &attributes_;
  }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(handle_of(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (handle_ != -1) CloseHandle(handle_of(handle_));
}

std::optional<std::size_t> RegularFile::read_at(std::uint64_t offset, std::span<char> into) const {
  std::size_t got = 0;
  while (got < into.size()) {
    const std::uint64_t at = offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size() - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(handle_of(handle_.get()), into.data() + got, want, &n, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

std::expected<RegularFile, FileRefusal> open_regular_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  auto size = checked_size(file, GetLastError());
  if (!size) return std::unexpected(std::move(size.error()));
  return RegularFile(reinterpret_cast<std::intptr_t>(file), *size);
}

std::expected<void, std::string> AppendedFile::append(std::string_view bytes) const {
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(handle_of(handle_.get()), bytes.data(), want, &n, nullptr)) {
      return std::unexpected(system_message(GetLastError(), ""));
    }
    if (n == 0) return std::unexpected(std::string("nothing could be written"));
    bytes.remove_prefix(n);
  }
  return {};
}

std::expected<AppendedFile, FileRefusal> open_regular_file_to_append(const std::filesystem::path& path) {
  OwnerOnly owner_only;
  SECURITY_ATTRIBUTES* attributes = owner_only.attributes();
  if (attributes == nullptr) return std::unexpected(cannot_open(GetLastError()));
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, attributes, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  auto size = checked_size(file, GetLastError());
  if (!size) return std::unexpected(std::move(size.error()));
  return AppendedFile(reinterpret_cast<std::intptr_t>(file), *size);
}

std::expected<RegularFile, FileRefusal> open_regular_file_in(const PrivateFolder& folder,
                                                             const std::filesystem::path& name) {
  DWORD error = ERROR_SUCCESS;
  HANDLE file = open_in_folder(handle_of(folder.native_handle()), name.native(), FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                               0, error);
  auto size = checked_size(file, error);
  if (!size) return std::unexpected(std::move(size.error()));
  return RegularFile(reinterpret_cast<std::intptr_t>(file), *size);
}

}  // namespace vantrel
