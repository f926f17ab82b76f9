// A small driver of libVantrel64.so for the simulated application's tests: the library
// loaded at run time, as the programs load it, and a command loop like theirs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zelkor_sim {

// What one command came to: status 0 with or without a reply, or the failing status.
struct Answer {
  std::int32_t status = 0;
  std::optional<std::string> reply;
  friend bool operator==(const Answer&, const Answer&) = default;
};

std::string describe(const Answer& answer);
void PrintTo(const Answer& answer, std::ostream* out);  // for test failure messages

class VantrelClient {
 public:
  using IntOf = std::int32_t (*)();
  using IntOfInt = std::int32_t (*)(std::int32_t);
  using WriteFn = std::int32_t (*)(const char*);
  using ReadFn = std::int32_t (*)(char*, std::int32_t);

  /// Loads VANTREL_SIM_LIBRARY_PATH; the error is the loader's message.
  static std::expected<VantrelClient, std::string> load();
  VantrelClient(VantrelClient&& other) noexcept;
  VantrelClient(const VantrelClient&) = delete;
  VantrelClient& operator=(const VantrelClient&) = delete;
  VantrelClient& operator=(VantrelClient&&) = delete;
  /// Closes any connection (the library stays loaded for the process).
  ~VantrelClient();

  /// viSelectAppType then viOpenRM; 0, or the status of the call that failed.
  std::int32_t connect(std::int32_t app_type = 0);

  /// Writes, polls until done (yielding, then sleeping briefly) and reads the reply.
  Answer command(std::string_view text);

  // The exports themselves, for tests of the library's own rules.
  IntOfInt select_app_type = nullptr;
  IntOf open_rm = nullptr;
  IntOf close_rm = nullptr;
  WriteFn write = nullptr;
  ReadFn read = nullptr;
  IntOf err_code = nullptr;
  IntOf get_command_result = nullptr;

 private:
  VantrelClient() = default;
  void* handle_ = nullptr;
};

}  // namespace zelkor_sim
