// Usage errors that name something the command line does not know, a
// subcommand or an option: said plainly, with the nearest known name.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

/// After `app` failed to parse `args` (the arguments after the program's
/// name): "unknown subcommand 'opne'; did you mean 'open'?" when no
/// subcommand was recognised and the first argument left over is not an
/// option, "unknown option '--timout'; did you mean '--timeout'?" when the
/// first one left over is an option (the names being those of the program and
/// of the subcommand parsed); when nothing is near, the line "Run with --help
/// for more information." follows in place of the question. None
/// for a failure of another kind, whose own message then stands.
std::optional<std::string> unknown_name_message(const CLI::App& app, std::span<const std::string> args,
                                                std::span<const std::string_view> subcommands);

}  // namespace vantrel
