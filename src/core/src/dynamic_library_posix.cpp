// DynamicLibrary on POSIX: dlopen, dlsym and dlclose.
#include "dynamic_library.hpp"

#include <dlfcn.h>

namespace vantrel {

std::expected<DynamicLibrary, LoaderError> DynamicLibrary::open(const std::filesystem::path& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    return std::unexpected(LoaderError{why ? why : "dlopen failed"});
  }
  return DynamicLibrary(h);
}

void* DynamicLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

void DynamicLibrary::unload(void* handle) { dlclose(handle); }

}  // namespace vantrel
