// --print-docs: the documents are printed while the command line is parsed, as
// help is, so that nothing else runs.
#include "docs_option.hpp"

#include <iostream>
#include <string>
#include <utility>

#include "bash_completion.hpp"
#include "declared_command.hpp"

namespace vantrel {

void add_docs_option(CLI::App& app, std::string version, std::span<const ManSection> sections) {
  app.add_option_function<std::string>(
         "--print-docs",
         [&app, version = std::move(version), sections](const std::string& format) {
           DeclaredCommand command = declared_command(app);
           std::cout << (format == "man" ? man_page(command, version, sections) : bash_completion(command));
           throw CLI::Success();
         },
         "Print the manual page or the bash completion script")
      ->check(CLI::IsMember({"man", "bash-completion"}))
      ->group("");
}

}  // namespace vantrel
