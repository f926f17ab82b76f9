// What the text seam offers the Windows files alone: the system's messages
// and the arguments of wmain as UTF-8. Windows only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// The system's message for a Windows error code (FormatMessageW) as UTF-8, without the
/// full stop and line end it ends in, with `insert` in the place of a %1 it holds, and the
/// code after it: "The specified module could not be found (error 126)".
std::string system_message(unsigned long code, std::string_view insert);

/// The arguments of wmain as UTF-8, in the argc/argv form that command-line
/// parsers take; the pointers live as long as this object.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, wchar_t** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int argc() const { return static_cast<int>(text_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;  // into text_, then a null pointer as argv has
};

}  // namespace vantrel
