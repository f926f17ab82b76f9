// What a command-line parser declares, as plain records: the options, positional
// arguments and subcommands that its help lists, for the manual page and the
// completion script to be made from.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace vantrel {

struct DeclaredOption {
  std::vector<std::string> names;    // "-h", "--help"; a positional's one name, such as "PATH"
  bool positional = false;
  bool takes_value = false;
  bool repeatable = false;           // may be given again, or takes several values
  bool required = false;
  std::string value_name;            // "TIMEOUT"; a positional's name
  std::vector<std::string> choices;  // the values a member check allows, in its order
  std::string default_text;          // empty when none is shown
  std::string help;
};

struct DeclaredCommand {
  std::string name;
  std::string help;
  std::vector<DeclaredOption> options;  // in the order declared, positionals among them
  std::vector<DeclaredCommand> subcommands;
};

/// What `app` declares, leaving out what its help hides (an empty group) and,
/// on subcommands, their own --help.
DeclaredCommand declared_command(const CLI::App& app);

/// Whether a value of `option` names a file: the manual page and completion
/// treat such values as paths.
bool names_a_file(const DeclaredOption& option);

}  // namespace vantrel
