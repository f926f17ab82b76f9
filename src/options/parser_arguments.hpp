// The arguments as the command-line parser is to read them. CLI11 takes an
// empty value attached to an option ("--timeout=") for no value at all, and
// gives the option the argument after it instead.
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

/// Whether `app` or one of its subcommands has an option of that name that
/// takes a value.
inline bool takes_value(CLI::App& app, const std::string& name) {
  if (const CLI::Option* option = app.get_option_no_throw(name); option && option->get_expected_min() > 0) {
    return true;
  }
  for (CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) {
    if (takes_value(*subcommand, name)) return true;
  }
  return false;
}

/// The arguments after the program's name, last first as CLI::App::parse
/// takes them, with each "--name=" (before any "--") of an option that takes
/// a value given as "--name" and an empty value: `--library=$LIB idn` with
/// LIB empty is then refused for its empty path rather than taking the
/// subcommand for the path.
inline std::vector<std::string> parser_arguments(CLI::App& app, int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") options_ended = true;
    const bool empty_attached = !options_ended && arg.size() > 3 && arg.starts_with("--") &&
                                arg.find('=') == arg.size() - 1;
    if (empty_attached) {
      if (std::string name(arg.substr(0, arg.size() - 1)); takes_value(app, name)) {
        args.push_back(std::move(name));
        args.emplace_back();
        continue;
      }
    }
    args.emplace_back(arg);
  }
  std::reverse(args.begin(), args.end());
  return args;
}

/// Parses the command line into `app` as CLI::App::parse does, an empty value
/// attached to an option being that empty value (parser_arguments).
inline void parse_command_line(CLI::App& app, int argc, char** argv) {
  auto args = parser_arguments(app, argc, argv);
  app.parse(args);
}

}  // namespace vantrel
