// The test driver of libVantrel64.so.
#include "vantrel_client.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace zelkor_sim {
namespace {

template <typename Fn>
bool resolve(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  return fn != nullptr;
}

}  // namespace

std::string describe(const Answer& answer) {
  return "status " + std::to_string(answer.status) + (answer.reply ? ", reply \"" + *answer.reply + "\"" : ", no reply");
}

void PrintTo(const Answer& answer, std::ostream* out) { *out << describe(answer); }

std::expected<VantrelClient, std::string> VantrelClient::load() {
  void* handle = ::dlopen(VANTREL_SIM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected(std::string(::dlerror()));
  VantrelClient client;
  client.handle_ = handle;
  if (!resolve(handle, "viSelectAppType", client.select_app_type) || !resolve(handle, "viOpenRM", client.open_rm) ||
      !resolve(handle, "viCloseRM", client.close_rm) || !resolve(handle, "viWrite", client.write) ||
      !resolve(handle, "viRead", client.read) || !resolve(handle, "viErrCode", client.err_code) ||
      !resolve(handle, "viGetCommandResult", client.get_command_result)) {
    return std::unexpected(std::string("missing export: ") + ::dlerror());
  }
  return client;
}

VantrelClient::VantrelClient(VantrelClient&& other) noexcept
    : select_app_type(other.select_app_type),
      open_rm(other.open_rm),
      close_rm(other.close_rm),
      write(other.write),
      read(other.read),
      err_code(other.err_code),
      get_command_result(other.get_command_result),
      handle_(other.handle_) {
  other.handle_ = nullptr;
}

VantrelClient::~VantrelClient() {
  if (handle_ != nullptr) close_rm();
}

std::int32_t VantrelClient::connect(std::int32_t app_type) {
  if (select_app_type(app_type) == 0) return err_code();
  if (open_rm() == 0) return err_code();
  return 0;
}

Answer VantrelClient::command(std::string_view text) {
  const std::string line(text);
  if (write(line.c_str()) == 0) return {err_code(), std::nullopt};
  // A guard against a hung test, not a time limit under test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::int32_t result = 3;
  for (int polls = 0; (result = get_command_result()) == 3; ++polls) {
    if (std::chrono::steady_clock::now() > give_up) return {-1, std::nullopt};
    if (polls < 64) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  if (result == 0) return {0, std::nullopt};
  if (result == 2) return {err_code(), std::nullopt};
  if (result != 1) return {-result, std::nullopt};
  for (std::int32_t size = 4096;; size *= 2) {
    std::vector<char> buffer(static_cast<std::size_t>(size));
    const std::int32_t n = read(buffer.data(), size);
    if (n > 0) return {0, std::string(buffer.data(), static_cast<std::size_t>(n))};
    const std::int32_t status = err_code();
    if (status == 0) return {0, std::string()};
    if (status != 9 || size >= (1 << 26)) return {status, std::nullopt};
  }
}

}  // namespace zelkor_sim
