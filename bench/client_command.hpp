// The client library's functions, declared for the benchmarks that drive the
// simulated application directly, and one command sent through them as the
// programs' session sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
std::int32_t viSelectAppType(std::int32_t type);
std::int32_t viOpenRM();
std::int32_t viCloseRM();
std::int32_t viWrite(const char* command);
std::int32_t viRead(char* buffer, std::int32_t size);
std::int32_t viErrCode();
std::int32_t viGetCommandResult();
}

namespace bench {

/// Sends `text` and polls as the session does (64 yields, then sleeps from
/// 250 us growing to 10 ms): the reply, "" for a command without one, or
/// nothing when it failed.
std::optional<std::string> client_command(const std::string& text);

}  // namespace bench
