// Text where it crosses the operating system: program arguments, environment
// variables, file paths and the standard streams. Inside the programs all
// text is UTF-8. POSIX takes and gives bytes as they are, so they pass
// unchanged there; Windows speaks UTF-16, and the ANSI code page it would
// otherwise fall back to cannot hold most of Unicode.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

/// UTF-8 as UTF-16; each byte that does not decode becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

/// The file path that UTF-8 text names: on POSIX the bytes as they are, on
/// Windows their UTF-16 form.
std::filesystem::path path_from_utf8(std::string_view text);

/// The path as UTF-8 text, with every part that is not valid Unicode replaced
/// by U+FFFD.
std::string path_text(const std::filesystem::path& path);

/// The value of the environment variable `name` as UTF-8 (on POSIX, the bytes
/// as they are); absent when it is unset.
std::optional<std::string> environment_variable(const char* name);

/// Makes standard input and output carry bytes unchanged: on Windows they
/// would otherwise write "\r\n" for "\n" and read Ctrl-Z as the end.
void use_binary_stdio();

/// Whether standard error is a terminal (on Windows, a console) that a person
/// watches, rather than a pipe or a file.
bool standard_error_is_terminal();

}  // namespace vantrel
