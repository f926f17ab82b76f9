// Transaction intervals: the lengths of time between rows of the open report
// that start an interval and rows that end one, from one export read in one
// pass: their exact statistics, a histogram, and the rows of the shortest and
// the longest.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "error.hpp"
#include "export_file.hpp"
#include "interval_statistics.hpp"
#include "report.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "transaction_query.hpp"

namespace vantrel {

struct IntervalRequest {
  std::vector<ColumnFilter> from;               // rows that start an interval, all must hold; none: every row
  std::optional<std::vector<ColumnFilter>> to;  // rows that end one; absent: the next `from` row
  bool transactions_only = false;               // leave annotation rows out
  std::optional<ReportSource> source;           // absent: detect
  std::uint64_t bins = default_bins;            // 1 to max_bins
  friend bool operator==(const IntervalRequest&, const IntervalRequest&) = default;
};

/// A row at one end of an interval.
struct IntervalEnd {
  std::uint64_t offset = 0;  // in the report, from 0, as query_transactions counts rows unfiltered
  std::string timestamp;     // the cell as the report writes it
  std::int64_t time = 0;     // in picoseconds
  friend bool operator==(const IntervalEnd&, const IntervalEnd&) = default;
};

struct IntervalRows {
  std::int64_t length = 0;  // picoseconds, to.time - from.time
  IntervalEnd from;
  IntervalEnd to;
  friend bool operator==(const IntervalRows&, const IntervalRows&) = default;
};

struct TransactionIntervals {
  std::vector<std::string> headers;
  std::uint64_t total_rows = 0;                  // the report's
  std::uint64_t unreadable_rows = 0;             // lines that did not parse, and selected rows whose timestamp did not
  std::uint64_t marker_rows = 0;                 // annotation rows among those read
  std::uint64_t from_rows = 0;                   // rows that started an interval
  std::uint64_t to_rows = 0;                     // rows that ended one; 0 without `to`
  std::uint64_t intervals = 0;                   // measured
  std::uint64_t unpaired = 0;                    // `from` rows with no `to` row before the next; 0 without `to`
  std::optional<IntervalStatistics> statistics;  // absent without intervals
  std::optional<IntervalRows> shortest;          // the first of the shortest in report order
  std::optional<IntervalRows> longest;           // the first of the longest
  bool paired = false;                           // `to` was given
  ReportSource source = ReportSource::LogicAnalyzer;
  friend bool operator==(const TransactionIntervals&, const TransactionIntervals&) = default;
};

/// InvalidArgument ("bins") for bins outside 1 to max_bins.
[[nodiscard]] std::expected<void, Error> check_interval_request(const IntervalRequest& request);

/// Pairs the rows handed over one at a time into intervals. A `from` row
/// opens an interval, closing one still open as unpaired; a `to` row closes
/// the open one, measured from the `from` row to it, and is passed over when
/// none is open. A row that is both closes first, then opens. Without `to`
/// rules every `from` row is both, so the intervals are those between
/// consecutive `from` rows. A row whose timestamp does not read still takes
/// its place, but what it opens or closes is not measured, so that a row that
/// cannot be timed never makes two intervals look like one.
class IntervalPairing {
 public:
  explicit IntervalPairing(bool paired) : paired_(paired) {}

  /// The next selected row, at `offset` in the report, with its timestamp
  /// cell and that cell read (absent when it did not read).
  void add(bool starts, bool ends, std::uint64_t offset, std::string_view timestamp, std::optional<std::int64_t> time);

  /// What the rows so far came to: the counts and, from `bins` bins, the
  /// statistics; headers, total_rows, unreadable_rows, marker_rows and
  /// source are left for the caller. Leaves the intervals in another order.
  TransactionIntervals finish(std::uint32_t bins);

 private:
  struct Open {
    std::uint64_t offset;
    std::string timestamp;
    std::optional<std::int64_t> time;
  };
  void measure(const Open& from, std::uint64_t offset, std::string_view timestamp, std::int64_t time);

  bool paired_;
  std::optional<Open> open_;
  std::vector<std::int64_t> lengths_;  // 8 bytes an interval, the one thing held per row
  std::optional<IntervalRows> shortest_;
  std::optional<IntervalRows> longest_;
  std::uint64_t from_rows_ = 0;
  std::uint64_t to_rows_ = 0;
  std::uint64_t unpaired_ = 0;
};

/// The intervals of an export measured as its rows go by: the rows a query
/// with `transactions_only` keeps (RowSelection) matched against the `from`
/// and `to` filters, their columns and the timestamp column looked up once
/// the header is read.
class IntervalBuilder {
 public:
  IntervalBuilder(const IntervalRequest& request, const ReadRows& plan);

  void header(const std::vector<std::string>& headers);
  void row(Row row);

  /// The intervals, once every line was read; fails with UnknownColumn when
  /// a `from` or `to` filter names a column the header does not have, and with
  /// NoTimestampColumn when the report has no timestamp column.
  [[nodiscard]] std::expected<TransactionIntervals, Error> finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                                  ReportSource source) &&;

 private:
  const IntervalRequest* request_;
  RowSelection selection_;
  RowFilters from_;
  std::optional<RowFilters> to_;
  IntervalPairing pairing_;
  std::vector<std::string> headers_;
  int bare_exponent_ = 0;
  std::uint64_t untimed_rows_ = 0;
};

/// measure_intervals' pass: every row, paired as it goes by (IntervalBuilder).
struct IntervalScan {
  using Result = TransactionIntervals;
  const IntervalRequest* request;

  std::expected<QueryPlan, Error> plan(ReportSource source, std::uint64_t rows, std::uint64_t columns) const;
  /// The intervals of a report without rows: none.
  std::expected<TransactionIntervals, Error> empty(const EmptyPage& empty, ReportSource source,
                                                   std::uint64_t rows) const;
  IntervalBuilder visitor(const ReadRows& read) const { return IntervalBuilder(*request, read); }
};

/// The intervals of the open report: the request checked before anything is
/// sent, the whole report exported once and its rows paired as the file is
/// written (scan_report, followed through `watch`). Fails with
/// check_interval_request's error, scan_report's errors (ReportTooLargeToScan
/// among them), UnknownColumn or NoTimestampColumn.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<TransactionIntervals, Error> measure_intervals(Session<V, C>& session,
                                                                           const IntervalRequest& request,
                                                                           const FileWatch& watch = {}) {
  if (auto checked = check_interval_request(request); !checked) return std::unexpected(std::move(checked.error()));
  return scan_report(session, request.source, IntervalScan{&request}, watch);
}

}  // namespace vantrel
