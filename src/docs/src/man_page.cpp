// Writing the manual page: each declared option becomes a tagged paragraph, each
// subcommand a subsection with its own.
#include "man_page.hpp"

#include <cctype>

namespace vantrel {
namespace {

/// `text` as roff prints it literally: backslashes and hyphens escaped, and a
/// line that starts with a control character kept as text.
std::string escaped(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

/// "--find STEP ..." in bold and italics, as the synopsis and the option lists show it.
std::string usage(const DeclaredOption& option) {
  std::string out;
  if (option.positional) {
    out = "\\fI" + escaped(option.value_name) + "\\fR";
  } else {
    for (const std::string& name : option.names) out += (out.empty() ? "" : ", ") + ("\\fB" + escaped(name) + "\\fR");
    if (option.takes_value) out += " \\fI" + escaped(option.value_name) + "\\fR";
  }
  if (option.repeatable) out += " ...";
  return out;
}

void add_options(std::string& page, const DeclaredCommand& command) {
  for (const DeclaredOption& option : command.options) {
    page += ".TP\n" + usage(option) + "\n";
    std::string help = option.help;
    if (!option.choices.empty()) {
      std::string list;
      for (const std::string& choice : option.choices) list += (list.empty() ? "" : ", ") + choice;
      help += (help.empty() ? "One of " : ". One of ") + list;
    }
    if (!option.default_text.empty()) help += (help.empty() ? "Default " : ". Default ") + option.default_text;
    if (!help.empty() && help.back() != '.') help += '.';
    page += escaped(help) + "\n";
  }
}

std::string synopsis(const DeclaredCommand& command) {
  std::string out;
  for (const DeclaredOption& option : command.options) {
    if (option.positional) out += " " + (option.required ? usage(option) : "[" + usage(option) + "]");
  }
  return out;
}

void add_section(std::string& page, const ManSection& section) {
  page += ".SH " + escaped(section.title) + "\n";
  std::string_view text = section.text;
  while (!text.empty()) {
    auto end = text.find("\n\n");
    page += ".PP\n" + escaped(text.substr(0, end)) + "\n";
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
  }
}

}  // namespace

std::string man_page(const DeclaredCommand& command, std::string_view version, std::span<const ManSection> sections) {
  std::string page = ".TH " + upper(command.name) + " 1 \"\" \"" + escaped(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\n" + escaped(command.name) + " \\- " + escaped(command.help) + "\n";
  page += ".SH SYNOPSIS\n.B " + escaped(command.name) + "\n[\\fIOPTIONS\\fR]";
  page += command.subcommands.empty() ? synopsis(command) : " \\fISUBCOMMAND\\fR [\\fIARGUMENTS\\fR]";
  page += "\n";
  for (const ManSection& section : sections) {
    if (section.title == "DESCRIPTION") add_section(page, section);
  }
  page += ".SH OPTIONS\n";
  add_options(page, command);
  if (!command.subcommands.empty()) {
    page += ".SH SUBCOMMANDS\nThe options above may also follow the subcommand.\n";
    for (const DeclaredCommand& subcommand : command.subcommands) {
      page += ".SS \"" + escaped(subcommand.name) + synopsis(subcommand) + "\"\n" + escaped(subcommand.help) + ".\n";
      add_options(page, subcommand);
    }
  }
  for (const ManSection& section : sections) {
    if (section.title != "DESCRIPTION") add_section(page, section);
  }
  return page;
}

}  // namespace vantrel
