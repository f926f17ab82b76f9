// Transaction summary: counts over every row of the open report that a
// query's filters keep, from one export read in one pass: how many rows
// matched, the first and last timestamp among them, and the most frequent
// values of a few chosen columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "error.hpp"
#include "export_file.hpp"
#include "report.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "transaction_query.hpp"

namespace vantrel {

/// The most columns one summary counts values of, and how many of each
/// column's values it names.
inline constexpr std::size_t max_group_columns = 4;
inline constexpr std::uint64_t default_top_values = 10;
inline constexpr std::uint64_t max_top_values = 100;

struct SummaryRequest {
  std::vector<ColumnFilter> filters;   // as a query's: all must hold
  bool transactions_only = false;      // drop annotation rows
  std::optional<ReportSource> source;  // absent: detect
  std::vector<std::string> group_by;   // header names, ASCII case ignored; at most max_group_columns
  std::uint64_t top = default_top_values;  // values named per column, 1 to max_top_values
  friend bool operator==(const SummaryRequest&, const SummaryRequest&) = default;
};

struct ValueCount {
  std::string value;
  std::uint64_t count = 0;
  friend bool operator==(const ValueCount&, const ValueCount&) = default;
};

/// The values one column holds across the matched rows.
struct ColumnCounts {
  std::string column;               // as the request named it
  std::vector<ValueCount> top;      // the most frequent first; equal counts in byte order of the value
  std::uint64_t other_rows = 0;     // matched rows holding a value not in `top`
  std::uint64_t distinct_values = 0;
  friend bool operator==(const ColumnCounts&, const ColumnCounts&) = default;
};

struct TransactionSummary {
  std::vector<std::string> headers;
  std::uint64_t total_rows = 0;       // the report's, before any filtering
  std::uint64_t unreadable_rows = 0;  // export lines that did not parse
  std::uint64_t total_matched = 0;    // rows the filters kept, each counted in every group
  std::uint64_t marker_rows = 0;      // annotation rows among those read, before filtering
  bool filtered = false;              // a filter or transactions_only was given
  std::optional<std::string> first_timestamp;  // the first and last matched rows' that have one,
  std::optional<std::string> last_timestamp;   // absent without a timestamp column
  std::vector<ColumnCounts> groups;   // one per group_by name, in its order
  ReportSource source = ReportSource::LogicAnalyzer;
  friend bool operator==(const TransactionSummary&, const TransactionSummary&) = default;
};

/// InvalidArgument ("group_by" or "top") for more than max_group_columns
/// names or a `top` outside 1 to max_top_values.
[[nodiscard]] std::expected<void, Error> check_counted_columns(const std::vector<std::string>& group_by,
                                                               std::uint64_t top);

/// check_counted_columns of the request's group_by and top.
[[nodiscard]] std::expected<void, Error> check_summary_request(const SummaryRequest& request);

/// Hashes a cell's text by its view, so that a map of values keyed by text
/// is looked up without copying a value it already holds.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

/// Counts matched rows handed over one at a time, keeping nothing of them but
/// the counts (and the values seen in the counted columns).
class SummaryCounter {
 public:
  struct Group {
    std::string name;    // as asked for
    std::size_t column;  // its index in a row
  };

  /// Counts the values of `groups`, and takes timestamps from the column
  /// `timestamp` when there is one; names `top` values per group.
  SummaryCounter(std::vector<Group> groups, std::optional<std::size_t> timestamp, std::uint64_t top);

  /// One matched row. A row too short for a counted column counts as holding
  /// the empty value there.
  void add(Row row);

  /// What the rows so far came to: total_matched, the timestamps and the
  /// groups; the other fields are left for the caller.
  TransactionSummary summary() const;

 private:
  using Tally = std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>>;

  std::vector<Group> groups_;
  std::vector<Tally> tallies_;
  std::optional<std::size_t> timestamp_;
  std::uint64_t top_;
  std::uint64_t matched_ = 0;
  std::optional<std::string> first_timestamp_;
  std::optional<std::string> last_timestamp_;
};

/// The summary of an export cut as its rows go by: the rows a query with the
/// request's filters keeps (RowSelection) counted, the group_by columns looked
/// up once the header is read.
class SummaryBuilder {
 public:
  SummaryBuilder(const SummaryRequest& request, const ReadRows& plan);

  void header(const std::vector<std::string>& headers);
  void row(Row row);

  /// The summary, once every line was read; fails with UnknownColumn when a
  /// filter or a group_by name is not a header (or there is no header).
  [[nodiscard]] std::expected<TransactionSummary, Error> finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                                ReportSource source) &&;

 private:
  const SummaryRequest* request_;
  RowSelection selection_;
  std::vector<std::string> headers_;
  std::optional<SummaryCounter> counter_;  // made once the header is read
  std::optional<Error> missing_column_;
};

/// summarize_transactions' pass: every row, counted as it goes by
/// (SummaryBuilder).
struct SummaryScan {
  using Result = TransactionSummary;
  const SummaryRequest* request;

  std::expected<QueryPlan, Error> plan(ReportSource source, std::uint64_t rows, std::uint64_t columns) const;
  /// The summary of a report without rows: every count 0.
  std::expected<TransactionSummary, Error> empty(const EmptyPage& empty, ReportSource source, std::uint64_t rows) const;
  SummaryBuilder visitor(const ReadRows& read) const { return SummaryBuilder(*request, read); }
};

/// The summary of the open report: the request checked before anything is
/// sent, the whole report exported once and its rows counted as the file is
/// written (scan_report, followed through `watch`). Fails with
/// check_summary_request's error, scan_report's errors (ReportTooLargeToScan
/// among them), or UnknownColumn for a filter or group_by column the report
/// lacks.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<TransactionSummary, Error> summarize_transactions(Session<V, C>& session,
                                                                              const SummaryRequest& request,
                                                                              const FileWatch& watch = {}) {
  if (auto checked = check_summary_request(request); !checked) return std::unexpected(std::move(checked.error()));
  return scan_report(session, request.source, SummaryScan{&request}, watch);
}

}  // namespace vantrel
