// The hidden option through which a program prints its own manual page or bash
// completion script, which the build installs (vantrel_docs in CMakeLists.txt).
#pragma once

#include <CLI/CLI.hpp>

#include <span>
#include <string>

#include "man_page.hpp"

namespace vantrel {

/// Declares --print-docs FORMAT on `app`, left out of its help: with "man" the
/// program prints its manual page (version in the footer, `sections` after the
/// declared ones), with "bash-completion" its completion script, both from
/// what `app` declares when it is parsed, and ends successfully. `sections`
/// must outlive the parse.
void add_docs_option(CLI::App& app, std::string version, std::span<const ManSection> sections);

}  // namespace vantrel
