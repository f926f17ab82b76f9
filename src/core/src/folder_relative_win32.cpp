// Files reached through an open folder's handle: NtCreateFile relative to it,
// and removal by the file's own handle (FileDispositionInfo).
#include "folder_relative_win32.hpp"

#include <winternl.h>

namespace vantrel {

HANDLE open_in_folder(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG options, DWORD& error) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE file = nullptr;
  const ULONG always = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT;
  const NTSTATUS status =
      NtCreateFile(&file, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, options | always, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    error = RtlNtStatusToDosError(status);
    return nullptr;
  }
  error = ERROR_SUCCESS;
  return file;
}

DWORD remove_in_folder(HANDLE folder, std::wstring_view name) {
  DWORD error = ERROR_SUCCESS;
  HANDLE file = open_in_folder(folder, name, DELETE, 0, error);
  if (file == nullptr) return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
  FILE_DISPOSITION_INFO remove{TRUE};
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove)) error = GetLastError();
  CloseHandle(file);
  return error;
}

}  // namespace vantrel
