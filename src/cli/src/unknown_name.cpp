// Unknown subcommands and options, and the known name nearest to each.
#include "unknown_name.hpp"

#include "nearest_name.hpp"

#include <algorithm>
#include <vector>

namespace vantrel {
namespace {

std::string answer(std::string_view what, std::string_view typed, std::optional<std::string_view> nearest) {
  std::string text = "unknown " + std::string(what) + " '" + std::string(typed) + "'";
  if (nearest) return text + "; did you mean '" + std::string(*nearest) + "'?";
  return text + "\nRun with --help for more information.";
}

/// The long options `command` takes, "--" included, but for those its help
/// hides, which are no one's typing.
void add_option_names(const CLI::App& command, std::vector<std::string>& names) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_group().empty()) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
}

}  // namespace

std::optional<std::string> unknown_name_message(const CLI::App& app, std::span<const std::string> args,
                                                std::span<const std::string_view> subcommands) {
  const std::vector<std::string> left = app.remaining(true);
  // The parser keeps what it did not take, but not in the order written.
  const auto first = std::find_if(args.begin(), args.end(), [&](const std::string& arg) {
    return std::find(left.begin(), left.end(), arg) != left.end();
  });
  if (first == args.end()) return std::nullopt;
  if (first->starts_with("-")) {
    const std::string typed = first->substr(0, first->find('='));
    std::vector<std::string> names;
    add_option_names(app, names);
    for (const CLI::App* command : app.get_subcommands()) add_option_names(*command, names);
    const std::vector<std::string_view> known(names.begin(), names.end());
    return answer("option", typed, nearest_name(typed, known));
  }
  if (!app.get_subcommands().empty()) return std::nullopt;
  return answer("subcommand", *first, nearest_name(*first, subcommands));
}

}  // namespace vantrel
