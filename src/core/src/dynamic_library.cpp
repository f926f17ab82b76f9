// DynamicLibrary: the only place that calls the platform's dynamic loader.
#include "dynamic_library.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vantrel {

#ifdef _WIN32

std::expected<DynamicLibrary, LoaderError> DynamicLibrary::open(const std::filesystem::path& path) {
  HMODULE h = LoadLibraryExW(path.c_str(), nullptr, 0);
  if (!h) return std::unexpected(LoaderError{"LoadLibraryExW failed"});
  return DynamicLibrary(reinterpret_cast<void*>(h));
}

void* DynamicLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

static void unload(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

std::expected<DynamicLibrary, LoaderError> DynamicLibrary::open(const std::filesystem::path& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    return std::unexpected(LoaderError{why ? why : "dlopen failed"});
  }
  return DynamicLibrary(h);
}

void* DynamicLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

static void unload(void* handle) { dlclose(handle); }

#endif

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) unload(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) unload(handle_);
}

}  // namespace vantrel
