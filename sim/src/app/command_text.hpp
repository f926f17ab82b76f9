// Splits one line of the command language into its header and parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor_sim {

struct Parameter {
  std::string text;  // without the quotes of a quoted parameter
  bool quoted = false;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct CommandText {
  std::string header;  // upper-cased, such as *LA:DECODEREPORT:SAVE
  std::vector<Parameter> parameters;
  friend bool operator==(const CommandText&, const CommandText&) = default;
};

/// Reads "HEADER param param ...": parameters are separated by blanks; a quoted one runs to
/// the next double quote, which must end the word (the parser has no escape). Absent for an
/// empty line, an unterminated quote or a quote that does not end its word.
std::optional<CommandText> split_command(std::string_view line);

/// True when the parameter is the unquoted word `upper`, in any letter case.
bool is_word(const Parameter& parameter, std::string_view upper);

}  // namespace zelkor_sim
