// Regular file on Windows: CreateFileW, or NtCreateFile relative to the
// private folder's handle; then the handle's type and attributes; ReadFile at
// an offset.
#include "regular_file.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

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

}  // namespace

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(handle_of(handle_));
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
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
    if (!ReadFile(handle_of(handle_), into.data() + got, want, &n, &where)) {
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
