// libVantrel64.so / Vantrel64.dll: the seven C exports of the Vantrel client library, reaching
// a running zelkor-sim over its socket. One connection per process, as with the vendor's library.
#include "client_connection.hpp"

#include <cstdint>
#include <mutex>

namespace {

struct Library {
  std::mutex mutex;
  zelkor_sim::ClientConnection connection;
};

Library& library() {
  static Library instance;
  return instance;
}

template <typename Operation>
std::int32_t locked(Operation operation) {
  Library& lib = library();
  std::lock_guard lock(lib.mutex);
  return operation(lib.connection);
}

}  // namespace

#ifdef _WIN32
#define VANTREL_EXPORT extern "C" __declspec(dllexport)
#else
#define VANTREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VANTREL_EXPORT std::int32_t viSelectAppType(std::int32_t type) {
  return locked([&](auto& c) { return c.select_app_type(type); });
}
VANTREL_EXPORT std::int32_t viOpenRM() {
  return locked([](auto& c) { return c.open(); });
}
VANTREL_EXPORT std::int32_t viCloseRM() {
  return locked([](auto& c) { return c.close(); });
}
VANTREL_EXPORT std::int32_t viWrite(const char* command) {
  return locked([&](auto& c) { return c.write(command); });
}
VANTREL_EXPORT std::int32_t viRead(char* buffer, std::int32_t size) {
  return locked([&](auto& c) { return c.read(buffer, size); });
}
VANTREL_EXPORT std::int32_t viErrCode() {
  return locked([](auto& c) { return c.err_code(); });
}
VANTREL_EXPORT std::int32_t viGetCommandResult() {
  return locked([](auto& c) { return c.command_result(); });
}
