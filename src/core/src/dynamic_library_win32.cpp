// DynamicLibrary on Windows: LoadLibraryExW, GetProcAddress, GetModuleFileNameW
// and FreeLibrary.
#include "dynamic_library.hpp"

#include <windows.h>

#include <string>
#include <system_error>
#include <utility>

#include "platform_text.hpp"
#include "platform_text_win32.hpp"

namespace vantrel {

std::expected<DynamicLibrary, LoaderError> DynamicLibrary::open(const std::filesystem::path& path) {
  std::filesystem::path native = path;
  native.make_preferred();
  // A relative path with a folder in it names a file from the working folder, as on
  // POSIX. Given as it is, the loader would look for it under each folder of the DLL
  // search, which no longer holds the working folder.
  if (native.has_parent_path() && !native.is_absolute()) {
    std::error_code failed;
    std::filesystem::path full = std::filesystem::absolute(native, failed);
    if (!failed) native = std::move(full);
  }
  // A full path is loaded with its own folder searched first for the DLLs it needs in turn;
  // a bare name is searched for as the system does (without the working folder, which
  // start_platform took out).
  const DWORD flags = native.is_absolute() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  // A failure is reported here, not in a dialog box that no one may be there to close.
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode);
  HMODULE h = LoadLibraryExW(native.c_str(), nullptr, flags);
  const DWORD error = GetLastError();
  SetThreadErrorMode(previous_mode, nullptr);
  if (!h) return std::unexpected(LoaderError{system_message(error, path_text(path))});
  return DynamicLibrary(reinterpret_cast<void*>(h));
}

void* DynamicLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::optional<std::filesystem::path> DynamicLibrary::file() const {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(handle_), name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return std::nullopt;
    // A name that fills the buffer may have been cut.
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

void DynamicLibrary::unload(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace vantrel
