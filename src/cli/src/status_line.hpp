// The one line of live progress vantrel keeps on standard error while it
// waits, shown only when standard error is a terminal (scripts reading it see
// nothing of it): rewritten in place, and cleared before anything else is
// written there, or by the signal handlers when the program is interrupted.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vantrel {

class StatusLine {
 public:
  /// A line written to `out` when `shown`, else nowhere.
  StatusLine(std::ostream& out, bool shown) : out_(out), shown_(shown) {}
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  /// Whether anything is shown: what is worth a query of its own only then.
  bool shown() const { return shown_; }

  /// Replaces the line with `text`, which must hold no line end; the same
  /// text again is not drawn again.
  void show(std::string_view text);

  /// Blanks the line and leaves the cursor at its start; nothing when none
  /// is shown.
  void clear();

 private:
  std::ostream& out_;
  bool shown_;
  std::string line_;  // the one shown; empty: none
};

}  // namespace vantrel
