// DynamicLibrary: the platform's dynamic loader behind one seam (dlopen on
// POSIX, LoadLibraryExW on Windows).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "error.hpp"

namespace vantrel {

class DynamicLibrary {
 public:
  /// Loads the file with the system's default search rules (a bare name is
  /// searched for as the system does, and a relative path with a folder in it
  /// is taken from the working folder; on Windows a full path has the DLLs it
  /// needs found beside it). Fails with the loader's own message: dlerror(),
  /// or on Windows the system's message for the error code, with the code.
  [[nodiscard]] static std::expected<DynamicLibrary, LoaderError> open(const std::filesystem::path& path);

  DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();  // unloads

  /// The address of an export, or null when the library lacks it.
  void* symbol(const char* name) const;

  /// The file the loader took, wherever its search found it; absent when
  /// the loader does not say.
  std::optional<std::filesystem::path> file() const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  static void unload(void* handle);

  void* handle_;
};

}  // namespace vantrel
