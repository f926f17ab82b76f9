// Baseline comparison: the open report against a report exported earlier to
// a file on this host, both read in one pass, row beside row: how many rows
// each holds, which values of a few chosen columns changed their counts, the
// first row where the two differ, and whether that makes the capture changed.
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
#include <vector>

#include "baseline_file.hpp"
#include "error.hpp"
#include "export_file.hpp"
#include "report.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"

namespace vantrel {

struct CompareRequest {
  std::string baseline;                            // the file, on this host
  std::vector<ColumnFilter> filters;               // as a query's, applied to both reports
  bool transactions_only = false;                  // leave annotation rows out of both
  std::optional<ReportSource> source;              // absent: detect
  std::vector<std::string> group_by;               // header names, ASCII case ignored; at most max_group_columns
  std::uint64_t top = default_top_values;          // changes named per column, 1 to max_top_values
  std::optional<std::vector<std::string>> ignore;  // columns rows are compared without; absent: the timestamp column
  double max_change_percent = 0;                   // the most a count may move and the capture still be the same
  friend bool operator==(const CompareRequest&, const CompareRequest&) = default;
};

/// A count in each report, and how far it moved: (current - baseline) x 100
/// / baseline, absent for a count that was 0 in the baseline.
struct CountChange {
  std::string value;
  std::uint64_t baseline = 0;
  std::uint64_t current = 0;
  std::optional<double> change_percent;
  friend bool operator==(const CountChange&, const CountChange&) = default;
};

/// The values of one group_by column whose counts differ.
struct GroupChanges {
  std::string column;                // as the request named it
  std::vector<CountChange> changes;  // the largest first, at most `top`
  std::uint64_t other_changes = 0;   // values whose counts differ too, beyond `top`
  friend bool operator==(const GroupChanges&, const GroupChanges&) = default;
};

struct ComparedRows {
  std::uint64_t rows = 0;             // data rows
  std::uint64_t marker_rows = 0;      // annotation rows among them
  std::uint64_t matched_rows = 0;     // rows the filters and transactions_only kept: those compared
  std::uint64_t unreadable_rows = 0;  // lines that did not parse
  friend bool operator==(const ComparedRows&, const ComparedRows&) = default;
};

struct DifferingRow {
  std::uint64_t offset = 0;  // in its report, from 0, counting every row
  std::vector<std::string> cells;
  friend bool operator==(const DifferingRow&, const DifferingRow&) = default;
};

/// The first place where the kept rows differ: both rows, or one of them
/// alone where the other report has no more.
struct FirstDifference {
  std::optional<DifferingRow> baseline;
  std::optional<DifferingRow> current;
  friend bool operator==(const FirstDifference&, const FirstDifference&) = default;
};

enum class Verdict : std::uint8_t { Same, Changed };

/// "same" or "changed".
std::string_view verdict_name(Verdict verdict);

struct BaselineComparison {
  Verdict verdict = Verdict::Same;
  std::string baseline_path;         // as the request named it
  std::vector<std::string> headers;  // the columns, the same in both
  std::vector<std::string> ignored;  // the headers rows were compared without
  ComparedRows baseline;
  ComparedRows current;
  std::optional<double> matched_change_percent;  // of matched_rows, as CountChange's
  std::vector<GroupChanges> groups;              // one per group_by name, in its order
  std::optional<FirstDifference> first_difference;
  bool filtered = false;  // a filter or transactions_only was given
  ReportSource source = ReportSource::LogicAnalyzer;
  friend bool operator==(const BaselineComparison&, const BaselineComparison&) = default;
};

/// check_counted_columns' error, or InvalidArgument ("max_change_percent")
/// for a threshold below 0 or not finite.
[[nodiscard]] std::expected<void, Error> check_compare_request(const CompareRequest& request);

/// (current - baseline) x 100 / baseline; 0 when both are 0, absent when
/// only the baseline's is.
std::optional<double> change_percent(std::uint64_t baseline, std::uint64_t current);

/// Whether a count moved by more than `max_percent` percent: always, from 0
/// to another count.
bool moved_beyond(std::uint64_t baseline, std::uint64_t current, double max_percent);

/// The changes in the order they are named: those from 0 first, then by the
/// size of the change in percent, then by the number of rows it moved, both
/// the largest first, then by value in byte order.
void order_changes(std::vector<CountChange>& changes);

/// Changed when a count (the matched rows, or a group_by value's) moved by
/// more than max_percent, or, at a max_percent of 0, when rows differ at all.
Verdict verdict_of(const BaselineComparison& comparison, double max_percent);

/// The comparison of an export with the baseline as the export's rows go by:
/// each row the filters keep beside the baseline's next kept row, their counts
/// taken. Reads the baseline from its start, again each time one is made.
class ComparisonBuilder {
 public:
  ComparisonBuilder(const CompareRequest& request, BaselineFile& baseline, std::uint64_t wanted);

  void header(const std::vector<std::string>& headers);
  void row(Row row);

  /// The comparison, once every line of the export was read and the rest of
  /// the baseline with it. Fails with BaselineColumnsDiffer when the headers
  /// differ, BaselineUnreadable when the baseline could not be read on, and
  /// UnknownColumn when a filter, group_by or ignore name is not a header.
  [[nodiscard]] std::expected<BaselineComparison, Error> finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                                ReportSource source) &&;

 private:
  // The counts of one group_by column's values: in the baseline, in the report.
  using Tally = std::unordered_map<std::string, std::array<std::uint64_t, 2>, TextHash, std::equal_to<>>;
  enum : std::size_t { in_baseline = 0, in_report = 1 };

  // The baseline's next kept row; none at its end or on a failure, which is
  // kept for finish().
  std::optional<Row> next_baseline();
  // Counts the values of a row of each report, or of one of them.
  void count(std::optional<Row> baseline, std::optional<Row> current);
  bool differ(Row baseline, Row current) const;
  // Looks the group_by and ignore names up in `headers`; the first missing one is kept.
  void resolve(const std::vector<std::string>& headers);

  const CompareRequest* request_;
  BaselineFile* baseline_;
  RowSelection baseline_selection_;
  RowSelection current_selection_;
  std::vector<std::string> headers_;
  bool header_read_ = false;
  std::vector<std::size_t> group_columns_;
  std::vector<Tally> tallies_;
  std::vector<bool> ignored_;  // by column
  std::array<std::uint64_t, 2> matched_{};
  std::optional<FirstDifference> first_difference_;
  std::optional<Error> failure_;
};

/// compare_with_baseline's pass: every row, beside the baseline's
/// (ComparisonBuilder).
struct ComparisonScan {
  using Result = BaselineComparison;
  const CompareRequest* request;
  BaselineFile* baseline;

  std::expected<QueryPlan, Error> plan(ReportSource source, std::uint64_t rows, std::uint64_t columns) const;
  /// A report without rows compared as one of the baseline's columns.
  std::expected<BaselineComparison, Error> empty(const EmptyPage& empty, ReportSource source, std::uint64_t rows) const;
  ComparisonBuilder visitor(const ReadRows& read) const {
    return ComparisonBuilder(*request, *baseline, read.last_row - read.first_row + 1);
  }
};

/// The open report compared with the baseline file: the request checked and
/// the baseline opened before anything is sent, then the whole report
/// exported once and read beside the baseline as the file is written
/// (scan_report, followed through `watch`). Fails with
/// check_compare_request's error, BaselineUnreadable, scan_report's errors
/// (ReportTooLargeToScan among them), BaselineColumnsDiffer or UnknownColumn.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<BaselineComparison, Error> compare_with_baseline(Session<V, C>& session,
                                                                             const CompareRequest& request,
                                                                             const FileWatch& watch = {}) {
  if (auto checked = check_compare_request(request); !checked) return std::unexpected(std::move(checked.error()));
  auto baseline = BaselineFile::open(request.baseline);
  if (!baseline) return std::unexpected(std::move(baseline.error()));
  return scan_report(session, request.source, ComparisonScan{&request, &*baseline}, watch);
}

}  // namespace vantrel
