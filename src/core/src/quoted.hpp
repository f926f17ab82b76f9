// The quoted form in which messages show text the user gave, so that blanks,
// quotes and invisible characters can be seen where they are.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// `text` between double quotes; a backslash or double quote gets a backslash
/// before it, tab, carriage return, line feed and NUL read \t, \r, \n and \0,
/// other invisible characters (controls, format characters, separators other
/// than the space, private use) read \u{hex}, and undecodable bytes \x{hex}.
std::string quoted(std::string_view text);

}  // namespace vantrel
