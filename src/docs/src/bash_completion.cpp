// Writing the completion script: one bash function whose case lists come from
// the declarations.
#include "bash_completion.hpp"

#include <algorithm>

namespace vantrel {
namespace {

/// A bash function name from a program name: "vantrel-mcp" gives "_vantrel_mcp".
std::string function_name(const std::string& program) {
  std::string name = "_" + program;
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '-' || c == '.'; }, '_');
  return name;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

/// Single-quoted for bash, whatever the declared names and values hold.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> option_names(const DeclaredCommand& command) {
  std::vector<std::string> names;
  for (const DeclaredOption& option : command.options) {
    if (!option.positional) names.insert(names.end(), option.names.begin(), option.names.end());
  }
  return names;
}

/// The case arms that complete the value after an option of `command`, for
/// the context `pattern` ("*" for the global options, which hold everywhere).
void add_value_arms(std::string& script, const DeclaredCommand& command, const std::string& pattern) {
  for (const DeclaredOption& option : command.options) {
    if (option.positional || !option.takes_value) continue;
    script += "    " + pattern + ":" + joined(option.names, "|" + pattern + ":") + ")\n";
    if (!option.choices.empty()) {
      script += "      mapfile -t COMPREPLY < <(compgen -W " + quoted(joined(option.choices, " ")) + " -- \"$cur\")\n";
    } else if (names_a_file(option)) {
      script += "      compopt -o filenames 2>/dev/null\n";
      script += "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n";
    }
    script += "      return ;;\n";
  }
}

}  // namespace

std::string bash_completion(const DeclaredCommand& command) {
  const std::string function = function_name(command.name);
  std::vector<std::string> subcommands;
  for (const DeclaredCommand& subcommand : command.subcommands) subcommands.push_back(subcommand.name);
  std::vector<std::string> global_values;
  for (const DeclaredOption& option : command.options) {
    if (!option.positional && option.takes_value) global_values.insert(global_values.end(), option.names.begin(), option.names.end());
  }

  std::string script = "# bash completion for " + command.name + ", made from its command-line declarations\n";
  script += function + "() {\n";
  script += "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} subcommand= i=1\n";
  script += "  COMPREPLY=()\n";
  if (!subcommands.empty()) {
    // The first word that is neither an option nor a global option's value.
    script += "  while ((i < COMP_CWORD)); do\n";
    script += "    case ${COMP_WORDS[i]} in\n";
    if (!global_values.empty()) script += "      " + joined(global_values, "|") + ") ((i += 2)); continue ;;\n";
    script += "      " + joined(subcommands, "|") + ") subcommand=${COMP_WORDS[i]}; break ;;\n";
    script += "    esac\n";
    script += "    ((i += 1))\n";
    script += "  done\n";
  }
  script += "  case $subcommand:$prev in\n";
  for (const DeclaredCommand& subcommand : command.subcommands) add_value_arms(script, subcommand, subcommand.name);
  add_value_arms(script, command, "*");
  script += "  esac\n";
  script += "  case $subcommand:$cur in\n";
  for (const DeclaredCommand& subcommand : command.subcommands) {
    std::vector<std::string> options = option_names(subcommand);
    for (const std::string& global : option_names(command)) {
      if (std::find(options.begin(), options.end(), global) == options.end()) options.push_back(global);
    }
    script += "    " + subcommand.name + ":-*) mapfile -t COMPREPLY < <(compgen -W " + quoted(joined(options, " ")) +
              " -- \"$cur\") ;;\n";
    const bool has_path = std::any_of(subcommand.options.begin(), subcommand.options.end(), [](const DeclaredOption& o) {
      return o.positional && names_a_file(o);
    });
    if (has_path) {
      script += "    " + subcommand.name + ":*) compopt -o filenames 2>/dev/null\n";
      script += "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;\n";
    }
  }
  script += "    *:-*) mapfile -t COMPREPLY < <(compgen -W " + quoted(joined(option_names(command), " ")) +
            " -- \"$cur\") ;;\n";
  if (!subcommands.empty()) {
    script += "    :*) mapfile -t COMPREPLY < <(compgen -W " + quoted(joined(subcommands, " ")) + " -- \"$cur\") ;;\n";
  }
  script += "  esac\n";
  script += "}\n";
  script += "complete -F " + function + " " + command.name + "\n";
  return script;
}

}  // namespace vantrel
