// The bash completion script of a program, from its declarations.
#pragma once

#include <string>

#include "declared_command.hpp"

namespace vantrel {

/// A script that, sourced by bash, completes `command`'s subcommand names, the
/// options of the subcommand typed (and the global ones, which may follow it),
/// the values of options with a fixed set of them, and file names where a value
/// names a file.
std::string bash_completion(const DeclaredCommand& command);

}  // namespace vantrel
