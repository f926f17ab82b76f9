// Unknown subcommands and options, and the known name nearest to each.
#include "unknown_name.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantrel {
namespace {

/// Edits from `a` to `b`: letters added, dropped or changed, and neighbours swapped.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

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

std::optional<std::string_view> nearest_name(std::string_view typed, std::span<const std::string_view> known) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (std::string_view name : known) {
    const std::size_t distance = edit_distance(typed, name);
    if (distance <= std::max<std::size_t>(2, name.size() / 3) && (!best || distance < best_distance)) {
      best = name;
      best_distance = distance;
    }
  }
  if (best) return best;
  std::optional<std::string_view> begun;
  for (std::string_view name : known) {
    if (!typed.empty() && name.starts_with(typed)) {
      if (begun) return std::nullopt;
      begun = name;
    }
  }
  return begun;
}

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
