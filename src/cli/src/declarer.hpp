// How a subcommand declares its options and arguments, without the
// command-line parser in sight: each kind of value the subcommands take, with
// its check and its help, and what happens once the subcommand is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subcommand.hpp"

namespace CLI {
class App;
}  // namespace CLI

namespace vantrel {

/// Whether an option may be given more than once.
enum class Repeats { No, Yes };

/// One value an option may take, and what it means, as the help lists it.
struct Choice {
  std::string_view value;
  std::string_view help;
};

class Declarer {
 public:
  /// Declares on `command`; what is parsed goes to `invocation`.
  Declarer(CLI::App& command, Invocation& invocation) : command_(command), invocation_(invocation) {}

  /// A positional argument that must be given.
  void argument(const std::string& name, std::string& value, const std::string& help = "");

  void flag(const std::string& name, bool& value, const std::string& help);

  /// A whole number, 0 or more; the help shows `value` as it is now as the default.
  void whole_number(const std::string& name, std::uint64_t& value, const std::string& type_name,
                    const std::string& help);

  /// A whole number of seconds, 0 or more, left unset unless given; the
  /// help shows `shown_default`.
  void seconds(const std::string& name, std::optional<std::uint64_t>& value, const std::string& type_name,
               const std::string& help, std::uint64_t shown_default);

  /// A percentage, 0 or more; the help shows `value` as it is now as the default.
  void percentage(const std::string& name, double& value, const std::string& type_name, const std::string& help);

  /// A value that may be given several times, each kept in order.
  void list(const std::string& name, std::vector<std::string>& values, const std::string& type_name,
            const std::string& help);

  /// Gives a value to its reader as it is parsed; the text the reader
  /// returns refuses it, as a usage error of the option.
  using Reader = std::function<std::optional<std::string>(const std::string& value)>;
  void parsed(const std::string& name, const std::string& type_name, const std::string& help, Reader read,
              Repeats repeats);

  /// One of `choices` (which must outlive the parse), whose index goes to
  /// `chosen`; any other value is refused.
  void choice(const std::string& name, const std::string& type_name, const std::string& help,
              std::span<const Choice> choices, std::function<void(std::size_t index)> chosen);

  /// Refuses `option` (declared before) given together with `other`.
  void excludes(const std::string& option, const std::string& other);

  /// The option of the command line that stands for a request's parameter,
  /// as a check of the request names it.
  struct ParameterOption {
    std::string_view parameter;  // "group_by"
    std::string_view option;     // "--by"
  };

  /// Once the subcommand is parsed, and before anything is loaded, `check`
  /// runs: an InvalidArgument it gives for one of `options`' parameters is a
  /// usage error of that option ("--top: 101 is not from 1 to 100").
  void check(std::function<std::expected<void, Error>()> check, std::span<const ParameterOption> options);

  /// Once the subcommand is parsed, `done` completes the invocation: sets
  /// what to run, and may adjust the options.
  void when_parsed(std::function<void(Invocation& invocation)> done);

  /// Once the subcommand is parsed, `runner` is what runs.
  void run(Runner runner, Repeat repeat = Repeat::Safe);

 private:
  CLI::App& command_;
  Invocation& invocation_;
  // The checks, run before the subcommand's own callback (when_parsed).
  std::shared_ptr<std::vector<std::function<void()>>> checks_ =
      std::make_shared<std::vector<std::function<void()>>>();
};

}  // namespace vantrel
