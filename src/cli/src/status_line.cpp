// A status line on a terminal. It is drawn with a carriage return and blanks
// alone, which every terminal and console understands without control
// sequences.
#include "status_line.hpp"

namespace vantrel {

void StatusLine::show(std::string_view text) {
  if (!shown_ || text == line_) return;
  // Blanks over what the longer line before showed beyond this one.
  std::string drawn = "\r" + std::string(text);
  if (text.size() < line_.size()) drawn.append(line_.size() - text.size(), ' ');
  out_ << drawn << std::flush;
  line_ = text;
}

void StatusLine::clear() {
  if (!shown_ || line_.empty()) return;
  out_ << '\r' << std::string(line_.size(), ' ') << '\r' << std::flush;
  line_.clear();
}

}  // namespace vantrel
