// A status line on a terminal. It is drawn with a carriage return and blanks
// alone, which every terminal and console understands without control
// sequences.
#include "status_line.hpp"

#include "signal_cleanup.hpp"

namespace vantrel {

void StatusLine::show(std::string_view text) {
  if (!shown_ || text == line_) return;
  // Blanks over what the longer line before showed beyond this one.
  std::string drawn = "\r" + std::string(text);
  if (text.size() < line_.size()) drawn.append(line_.size() - text.size(), ' ');
  out_ << drawn << std::flush;
  line_ = text;
  // Ended by a signal meanwhile, the program blanks the line on its way out.
  set_erased_on_signal("\r" + std::string(line_.size(), ' ') + "\r");
}

void StatusLine::clear() {
  if (!shown_ || line_.empty()) return;
  out_ << '\r' << std::string(line_.size(), ' ') << '\r' << std::flush;
  line_.clear();
  set_erased_on_signal("");
}

}  // namespace vantrel
