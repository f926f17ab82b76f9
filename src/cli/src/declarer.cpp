// The declarations of the subcommands on CLI11's parser.
#include "declarer.hpp"

#include <CLI/CLI.hpp>

#include <charconv>
#include <utility>

#include "parser_options.hpp"

namespace vantrel {

void Declarer::argument(const std::string& name, std::string& value, const std::string& help) {
  command_.add_option(name, value, help)->required();
}

void Declarer::flag(const std::string& name, bool& value, const std::string& help) {
  command_.add_flag(name, value, help);
}

void Declarer::whole_number(const std::string& name, std::uint64_t& value, const std::string& type_name,
                            const std::string& help) {
  command_.add_option(name, value, help)
      ->type_name(type_name)
      ->check(vantrel::whole_number("a whole number"))
      ->default_str(std::to_string(value));
}

void Declarer::seconds(const std::string& name, std::optional<std::uint64_t>& value, const std::string& type_name,
                       const std::string& help, std::uint64_t shown_default) {
  command_.add_option(name, value, help)
      ->type_name(type_name)
      ->check(whole_seconds())
      ->default_str(std::to_string(shown_default));
}

void Declarer::percentage(const std::string& name, double& value, const std::string& type_name,
                          const std::string& help) {
  char shown[32];
  const auto written = std::to_chars(shown, shown + sizeof shown, value);
  command_.add_option(name, value, help)
      ->type_name(type_name)
      ->check(CLI::NonNegativeNumber)
      ->default_str(std::string(shown, written.ptr));
}

void Declarer::list(const std::string& name, std::vector<std::string>& values, const std::string& type_name,
                    const std::string& help) {
  command_.add_option(name, values, help)->type_name(type_name)->allow_extra_args(false);
}

void Declarer::parsed(const std::string& name, const std::string& type_name, const std::string& help, Reader read,
                      Repeats repeats) {
  const auto one = [name, read = std::move(read)](const std::string& text) {
    if (auto refusal = read(text)) throw CLI::ValidationError(name, *refusal);
  };
  if (repeats == Repeats::No) {
    command_.add_option_function<std::string>(name, one, help)->type_name(type_name);
    return;
  }
  command_
      .add_option_function<std::vector<std::string>>(
          name,
          [one](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) one(text);
          },
          help)
      ->type_name(type_name)
      ->allow_extra_args(false);
}

void Declarer::choice(const std::string& name, const std::string& type_name, const std::string& help,
                      std::span<const Choice> choices, std::function<void(std::size_t index)> chosen) {
  // "{a: what a means, b: ...}" in the help, "{a,b}" in a refusal.
  std::string described = "{";
  std::string names = "{";
  for (const Choice& choice : choices) {
    described += std::string(described.size() > 1 ? ", " : "") + std::string(choice.value) + ": " +
                 std::string(choice.help);
    names += std::string(names.size() > 1 ? "," : "") + std::string(choice.value);
  }
  described += "}";
  names += "}";
  const auto index_of = [choices](const std::string& text) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (text == choices[i].value) return i;
    }
    return std::nullopt;
  };
  command_
      .add_option_function<std::string>(
          name,
          [index_of, chosen = std::move(chosen)](const std::string& text) {
            if (auto index = index_of(text)) chosen(*index);
          },
          help)
      ->type_name(type_name)
      ->check(CLI::Validator(
          [index_of, names](const std::string& text) -> std::string {
            return index_of(text) ? "" : text + " not in " + names;
          },
          described));
}

void Declarer::excludes(const std::string& option, const std::string& other) {
  command_.get_option(option)->excludes(command_.get_option(other));
}

void Declarer::check(std::function<std::expected<void, Error>()> check, std::span<const ParameterOption> options) {
  checks_->push_back([check = std::move(check), options] {
    auto checked = check();
    if (checked) return;
    if (const auto* invalid = checked.error().get<Error::InvalidArgument>()) {
      for (const ParameterOption& named : options) {
        if (named.parameter == invalid->name) throw CLI::ValidationError(std::string(named.option), invalid->reason);
      }
    }
    throw CLI::ValidationError(checked.error().message());
  });
}

void Declarer::when_parsed(std::function<void(Invocation& invocation)> done) {
  command_.callback([&invocation = invocation_, checks = checks_, done = std::move(done)] {
    for (const auto& check : *checks) check();
    done(invocation);
  });
}

void Declarer::run(Runner runner, Repeat repeat) {
  when_parsed([runner = std::move(runner), repeat](Invocation& invocation) {
    invocation.run = runner;
    invocation.repeat = repeat;
  });
}

}  // namespace vantrel
