// The count reader: a command whose reply is a row or column count, read by
// parse_count (reply.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "clock.hpp"
#include "error.hpp"
#include "reply.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

/// Sends `command` and reads its reply as a count. Fails with the session's
/// error, Command(NoReturnData) without a reply, or parse_count's error.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<std::uint64_t, Error> count(Session<V, C>& session, std::string_view command) {
  auto text = require_text(session.command(command));
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_count(*text);
}

}  // namespace vantrel
