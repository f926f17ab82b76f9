// Reading the declarations back from CLI11's parser.
#include "declared_command.hpp"

#include <algorithm>
#include <string_view>

namespace vantrel {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

/// The values of a member check, whose description is "{a,b}" or, with a help
/// text for each, "{a: text, b: text}".
std::vector<std::string> choices_of(std::string_view check) {
  std::vector<std::string> choices;
  if (check.size() < 2 || check.front() != '{' || check.back() != '}') return choices;
  check = check.substr(1, check.size() - 2);
  while (!check.empty()) {
    std::string_view item = check.substr(0, check.find(','));
    check.remove_prefix(std::min(check.size(), item.size() + 1));
    item = trimmed(item.substr(0, item.find(':')));
    if (!item.empty()) choices.emplace_back(item);
  }
  return choices;
}

DeclaredOption declared_option(const CLI::Option& option) {
  DeclaredOption declared;
  declared.positional = !option.nonpositional();
  if (declared.positional) {
    declared.names.push_back(option.get_name());
    declared.value_name = option.get_name();
  }
  for (const std::string& name : option.get_snames()) declared.names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) declared.names.push_back("--" + name);
  declared.takes_value = option.get_expected_max() > 0;
  declared.repeatable = option.get_expected_max() >= CLI::detail::expected_max_vector_size ||
                        option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
  declared.required = option.get_required();
  // The type name comes with the descriptions of the checks: "APP_TYPE:{alder,cedar}".
  std::string type = option.get_type_name();
  std::string_view checks;
  if (auto colon = type.find(':'); colon != std::string::npos) {
    checks = std::string_view(type).substr(colon + 1);
    type.resize(colon);
  }
  if (!declared.positional && declared.takes_value) declared.value_name = type;
  declared.choices = choices_of(checks);
  declared.default_text = option.get_default_str();
  declared.help = option.get_description();
  return declared;
}

}  // namespace

DeclaredCommand declared_command(const CLI::App& app) {
  DeclaredCommand command{app.get_name(), app.get_description(), {}, {}};
  const bool is_subcommand = app.get_parent() != nullptr;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;
    if (is_subcommand && option == app.get_help_ptr()) continue;
    command.options.push_back(declared_option(*option));
  }
  for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (subcommand->get_group().empty()) continue;
    command.subcommands.push_back(declared_command(*subcommand));
  }
  return command;
}

bool names_a_file(const DeclaredOption& option) {
  return option.value_name == "PATH" || option.value_name == "LIBRARY" || option.value_name == "FILE";
}

}  // namespace vantrel
