// A command's reply, and its readers. `flag` and `percent` never fail: a
// reply without the expected form reads as false or as no figure; a count
// that is not one fails.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace vantrel {

/// A command's reply (Session::command): absent when the command produced
/// none.
using Reply = std::optional<std::string>;

/// The reply text of a command that must answer with data; the session's
/// error unchanged, or Command(NoReturnData) when there is no reply.
[[nodiscard]] std::expected<std::string, Error> require_text(std::expected<Reply, Error> reply);

/// A count reply: white space trimmed, then an optional "+" and decimal
/// digits that fit 64 bits. Fails with UnexpectedReply otherwise.
[[nodiscard]] std::expected<std::uint64_t, Error> parse_count(std::string_view reply);

/// True exactly when the reply, trimmed of Unicode white space, is "1"
/// (the ready and trigger-fired queries).
bool flag(std::string_view reply);

/// A figure followed by a percent sign, white space allowed around both:
/// the number as written (not clamped; inf, infinity and nan in any case
/// accepted), or absent when the reply has no such form.
std::optional<double> percent(std::string_view reply);

}  // namespace vantrel
