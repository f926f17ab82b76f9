// Error: the one failure type of the core, a tagged variant with fixed messages.
#include "error.hpp"

#include "overload.hpp"

namespace vantrel {
namespace {

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// `value` in units of `unit` nanoseconds, with trailing zero decimals dropped.
std::string scaled(std::int64_t value, std::int64_t unit, int decimals, std::string_view suffix) {
  std::string out = std::to_string(value / unit);
  std::int64_t frac = value % unit;
  if (frac != 0) {
    std::string digits = std::to_string(frac);
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  out += suffix;
  return out;
}

}  // namespace

Error::ViewLeftMoved::ViewLeftMoved(Error cause, bool image_written)
    : image_written(image_written), cause_(std::make_unique<Error>(std::move(cause))) {}
Error::ViewLeftMoved::ViewLeftMoved(const ViewLeftMoved& other)
    : image_written(other.image_written), cause_(std::make_unique<Error>(*other.cause_)) {}
Error::ViewLeftMoved& Error::ViewLeftMoved::operator=(const ViewLeftMoved& other) {
  if (this != &other) {
    image_written = other.image_written;
    cause_ = std::make_unique<Error>(*other.cause_);
  }
  return *this;
}
Error::ViewLeftMoved::~ViewLeftMoved() = default;

bool operator==(const Error::ViewLeftMoved& a, const Error::ViewLeftMoved& b) {
  return a.image_written == b.image_written && *a.cause_ == *b.cause_;
}

std::string format_duration(std::chrono::nanoseconds d) {
  std::int64_t ns = d.count();
  if (ns >= 1'000'000'000) return scaled(ns, 1'000'000'000, 9, "s");
  if (ns >= 1'000'000) return scaled(ns, 1'000'000, 6, "ms");
  if (ns >= 1'000) return scaled(ns, 1'000, 3, "µs");
  return std::to_string(ns) + "ns";
}

Error Error::from_status(Status status) {
  using N = Status::Name;
  switch (status.name()) {
    case N::FailedToCommunicate:
    case N::PreviousCmdProcessing:
    case N::SwBusy:
    case N::DecodeExportNotReady:
    case N::WaveformNotReady:
    case N::DllNotReady:
      return Busy{status};
    case N::SubWndInvalid:
      return PreconditionFailed{"any"};
    case N::LaSubWndInvalid:
      return PreconditionFailed{"LA"};
    case N::PaSubWndInvalid:
      return PreconditionFailed{"PA"};
    case N::PxSubWndInvalid:
      return PreconditionFailed{"PX"};
    case N::SubWndCntExceed:
      return PageLimitReached{};
    case N::ApplicationNotStarted:
      return UnspecifiedFailure{};
    default:
      return Command{status};
  }
}

std::string Error::message() const {
  auto s = [](std::string_view v) { return std::string(v); };
  return std::visit(
      Overload{
          [&](const LibraryLoad& e) {
            return "could not load the Vantrel client library from " + e.path + ": " + e.source.message;
          },
          [&](const MissingSymbol& e) {
            return "the Vantrel client library at " + e.path + " does not export " + s(e.symbol);
          },
          [&](const LibraryNotFound&) {
            return s("no Vantrel client library found; pass --library or set VANTREL_LIBRARY");
          },
          [&](const ApplicationNotStarted& e) {
            return "the application is not running (no " + s(e.server_name) + " server)";
          },
          [&](const FailedToConnect& e) { return "could not connect to the running application: " + e.status.text(); },
          [&](const Busy&) { return s("the application is busy; retry the command"); },
          [&](const PreconditionFailed& e) { return "command needs the " + s(e.page) + " page to be open first"; },
          [&](const PageLimitReached&) {
            return s("the application is holding its maximum number of pages; close one first");
          },
          [&](const UnspecifiedFailure&) { return s("the application refused the command without giving a reason"); },
          [&](const Timeout& e) { return "command did not finish within " + format_duration(e.limit); },
          [&](const Command& e) { return "command failed: " + e.status.text(); },
          [&](const InteriorNul&) { return s("command contains an interior NUL byte and cannot be sent"); },
          [&](const InvalidArgument& e) { return "invalid " + s(e.name) + ": " + e.reason; },
          [&](const UnquotableParameter& e) { return "parameter cannot be expressed in a command: " + s(e.reason); },
          [&](const MissingFileExtension& e) {
            return s(e.what) + " must name a file with an extension, such as " + s(e.example);
          },
          [&](const NothingToExport& e) {
            return "the " + s(e.report) + " report has no rows, so there is nothing to export";
          },
          [&](const ReportTooLargeToScan& e) {
            return "the report holds " + std::to_string(e.rows) + " rows, more than the " +
                   std::to_string(e.limit) + " that can be read in one go; narrow the capture";
          },
          [&](const UnknownColumn& e) {
            return "no column named " + e.name + "; the report has " + join(e.available, ", ");
          },
          [&](const NoTimestampColumn& e) {
            return "the report has no timestamp column (one whose name begins with Timestamp); it has " +
                   join(e.available, ", ");
          },
          [&](const BaselineUnreadable& e) { return "could not read the baseline " + e.path + ": " + e.reason; },
          [&](const BaselineColumnsDiffer& e) {
            return "the baseline " + e.path + " has the columns " + join(e.baseline, ", ") + "; the report has " +
                   join(e.report, ", ");
          },
          [&](const TempDirUnavailable& e) {
            return "could not make a temporary folder in " + e.path + ": " + e.reason;
          },
          [&](const UnexpectedReply& e) { return "could not make sense of " + s(e.what); },
          [&](const NotUtf8& e) { return "the response is not valid UTF-8: " + e.error.message(); },
          [&](const Unsupported& e) { return s(e.tool) + " is not available over Vantrel: " + s(e.reason); },
          [&](const TargetNotFound& e) {
            return "could not find " + e.what + " (find step " + std::to_string(e.step) + ")";
          },
          [&](const UnknownSignal& e) {
            return "find step " + std::to_string(e.step) + ": the capture has no signal named " +
                   e.name + ". " + s(e.rule);
          },
          [&](const Cancelled&) { return s("the call was cancelled"); },
          [&](const ViewLeftMoved& e) {
            std::string m = e.cause().message() + "; the waveform view was left moved";
            if (e.image_written) m += ", but the image was written";
            return m;
          },
      },
      kind_);
}

const Error& Error::underlying() const {
  const Error* e = this;
  while (auto* moved = e->get<ViewLeftMoved>()) e = &moved->cause();
  return *e;
}

bool Error::is_retryable() const { return underlying().is<Busy>(); }

std::optional<std::string> Error::source() const {
  if (auto* e = get<LibraryLoad>()) return e->source.message;
  if (auto* e = get<NotUtf8>()) return e->error.message();
  return std::nullopt;
}

}  // namespace vantrel
