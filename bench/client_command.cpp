// One command through the client library, polled as the session polls.
#include "client_command.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

std::optional<std::string> client_command(const std::string& text) {
  if (viWrite(text.c_str()) == 0) return std::nullopt;
  std::int32_t result;
  auto delay = std::chrono::microseconds(250);
  for (int polls = 0; (result = viGetCommandResult()) == 3; ++polls) {
    if (polls < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(delay);
      delay = std::min(delay * 2, std::chrono::microseconds(10'000));
    }
  }
  if (result != 1) return result == 0 ? std::optional<std::string>("") : std::nullopt;
  std::vector<char> buffer(4096);
  const std::int32_t n = viRead(buffer.data(), static_cast<std::int32_t>(buffer.size()));
  if (n <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace bench
