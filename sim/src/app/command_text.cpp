// The command-language tokenizer.
#include "command_text.hpp"

namespace zelkor_sim {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<CommandText> split_command(std::string_view line) {
  CommandText command;
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < line.size() && is_blank(line[i])) ++i;
  };
  skip_blanks();
  while (i < line.size() && !is_blank(line[i])) command.header.push_back(upper(line[i++]));
  if (command.header.empty()) return std::nullopt;
  for (skip_blanks(); i < line.size(); skip_blanks()) {
    Parameter parameter;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      parameter.text = std::string(line.substr(i + 1, close - i - 1));
      parameter.quoted = true;
      i = close + 1;
      if (i < line.size() && !is_blank(line[i])) return std::nullopt;
    } else {
      while (i < line.size() && !is_blank(line[i])) parameter.text.push_back(line[i++]);
    }
    command.parameters.push_back(std::move(parameter));
  }
  return command;
}

bool is_word(const Parameter& parameter, std::string_view word) {
  if (parameter.quoted || parameter.text.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(parameter.text[i]) != word[i]) return false;
  }
  return true;
}

}  // namespace zelkor_sim
