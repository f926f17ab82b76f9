// DynamicLibrary on POSIX: dlopen, dlsym, dlinfo and dlclose.
#include "dynamic_library.hpp"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>

namespace vantrel {

std::expected<DynamicLibrary, LoaderError> DynamicLibrary::open(const std::filesystem::path& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    std::string_view message = why ? why : "dlopen failed";
    // dlerror() begins with the file's name, which the error that carries
    // this message names already.
    if (const std::string prefix = path.string() + ": "; message.starts_with(prefix)) message.remove_prefix(prefix.size());
    return std::unexpected(LoaderError{std::string(message)});
  }
  return DynamicLibrary(h);
}

void* DynamicLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

std::optional<std::filesystem::path> DynamicLibrary::file() const {
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
      map->l_name[0] == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(map->l_name).lexically_normal();
}

void DynamicLibrary::unload(void* handle) { dlclose(handle); }

}  // namespace vantrel
