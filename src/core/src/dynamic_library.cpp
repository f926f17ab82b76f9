// DynamicLibrary: what both platforms share; the calls to each platform's
// dynamic loader are in dynamic_library_posix.cpp and dynamic_library_win32.cpp.
#include "dynamic_library.hpp"

namespace vantrel {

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
