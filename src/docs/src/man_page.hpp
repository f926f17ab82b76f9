// The manual page of a program, in roff with the man macros, from its declarations.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "declared_command.hpp"

namespace vantrel {

/// A section that the declarations do not give, such as EXIT STATUS; its text
/// is paragraphs separated by empty lines.
struct ManSection {
  std::string_view title;
  std::string_view text;
};

/// The page of `command` for section 1: its name, synopsis, options and
/// subcommands, then `sections` (one titled DESCRIPTION goes before the
/// options); `version` goes in the page's footer.
std::string man_page(const DeclaredCommand& command, std::string_view version, std::span<const ManSection> sections);

}  // namespace vantrel
