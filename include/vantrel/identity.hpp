// The instrument's identity: the reply to "*IDN?", alone or as the list of
// devices the client library binds.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "clock.hpp"
#include "error.hpp"
#include "reply.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

/// The reply to "*IDN?", verbatim. Fails with the session's error, or
/// Command(NoReturnData) without a reply.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<std::string, Error> identify(Session<V, C>& session) {
  return require_text(session.command("*IDN?"));
}

/// The one instrument the library binds: the "*IDN?" reply as a one-entry
/// list. Fails as identify does.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<std::vector<std::string>, Error> list_devices(Session<V, C>& session) {
  auto idn = identify(session);
  if (!idn) return std::unexpected(std::move(idn.error()));
  return std::vector<std::string>{std::move(*idn)};
}

}  // namespace vantrel
