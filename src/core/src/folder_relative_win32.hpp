// Files reached through an open folder's handle on Windows, which Win32 offers
// no call for: NtCreateFile with the folder as its root, so that a rename of
// anything on the way cannot change which file is reached. Windows only.
#pragma once

#include <windows.h>

#include <string_view>

namespace vantrel {

/// The file `name` in `folder`, opened with `access` and the NtCreateFile
/// `options` (FILE_NON_DIRECTORY_FILE and FILE_OPEN_REPARSE_POINT always: a
/// link is opened as itself), every other opener's access allowed; null on
/// failure, with the Win32 error code in `error`.
HANDLE open_in_folder(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG options, DWORD& error);

/// Removes the file `name` from `folder`, through a handle of its own: gone at
/// once, or once the last handle that others hold to it closes. ERROR_SUCCESS
/// when it is removed or was not there, the Win32 error code otherwise.
DWORD remove_in_folder(HANDLE folder, std::wstring_view name);

}  // namespace vantrel
