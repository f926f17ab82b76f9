// The doctor's word on each link of the chain from vantrel to the
// application: pure functions from what a check found to the line that says
// so, with what to do about a link that is broken, and the lines as text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture.hpp"
#include "console.hpp"
#include "error.hpp"

namespace vantrel {

enum class LinkState {
  Ok,
  Fail,
  Skip,  // not checked: a link before it is broken
};

/// One link as the doctor reports it.
struct ChainLink {
  std::string_view name;
  LinkState state;
  std::string found;   // what was found; for a broken link, why it is broken
  std::string remedy;  // for a broken link, what to do; empty otherwise
  friend bool operator==(const ChainLink&, const ChainLink&) = default;
};

/// One candidate for the client library, in the order discovery tries them,
/// and how loading it went.
struct LibraryAttempt {
  std::string path;            // as messages show it
  std::string_view origin;     // "--library", "VANTREL_LIBRARY" or "the default name"
  std::optional<Error> error;  // absent: it loaded, with all seven exports
  std::optional<std::string> file = std::nullopt;  // of a bare name that loaded: the file the search took
};

/// "library": the file discovery takes (and, for a bare name, where the
/// loader's search found it), and every candidate tried before it with the
/// loader's reason; broken when no candidate loads at all. A file that loads
/// but lacks exports is the exports link's to report.
ChainLink library_link(const std::vector<LibraryAttempt>& attempts);

/// "exports": the seven exports of the library discovery takes; broken when
/// the candidate that decides discovery lacks some (`missing`, in the order
/// they are resolved). Skipped when no candidate loads.
ChainLink exports_link(const std::vector<LibraryAttempt>& attempts, const std::vector<std::string_view>& missing);

/// Whether opening a session failed in selecting the application type
/// (the library not ready, or refusing the type) rather than in connecting.
bool failed_to_select(const Error& open_error);

/// "app type": the --app-type value, its code and the server name it
/// selects; broken when selecting failed with `open_error`.
ChainLink app_type_link(std::string_view option, std::uint32_t code, const Error* open_error);

/// "connection": connected, or why not (`open_error`, when it did not
/// fail in selecting); skipped when selecting failed.
ChainLink connection_link(std::uint32_t code, const Error* open_error);

/// "identity": the reply to *IDN?, or why there is none.
ChainLink identity_link(const std::expected<std::string, Error>& identity);

/// "status": the four status queries' answers, or the first failure; one
/// that says no page is open is no fault.
ChainLink status_link(const std::expected<CaptureStatus, Error>& status);

/// "reports": which report pages are open, from the row counts of the
/// logic analyzer decode report and of the exerciser report; a page that
/// is not open is no fault, any other failure of a count is.
ChainLink reports_link(const std::expected<std::uint64_t, Error>& logic_analyzer,
                       const std::expected<std::uint64_t, Error>& exerciser);

/// "temp folder": the private folder made in the user's temporary folder,
/// with a file written in it, read back and removed (its path); or why not,
/// in words.
ChainLink temp_folder_link(const std::expected<std::string, std::string>& folder);

/// "console": the console's code pages, or that there is none (output goes
/// to a pipe or a file).
ChainLink console_link(std::optional<ConsoleCodePages> pages);

/// A link that was not checked, because of the broken one named.
ChainLink skipped(std::string_view name, std::string_view broken);

/// The word for a link's state: "ok", "FAIL" or "skip".
std::string_view state_word(LinkState state);

/// Whether no link is broken (skipped links follow broken ones).
bool chain_holds(const std::vector<ChainLink>& links);

/// One line a link: its state (ok, FAIL, skip), its name, what was found
/// and, for a broken link, what to do, separated by tabs.
std::string chain_text(const std::vector<ChainLink>& links);

/// The summary line: "# every link holds", or "# broken: " and the broken
/// links' names.
std::string chain_summary(const std::vector<ChainLink>& links);

}  // namespace vantrel
