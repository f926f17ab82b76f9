// Transaction query: reads decoded transactions back one page at a time,
// optionally filtered, by having the application export the report (or, for
// the Exerciser report without filters, just the page) to a temporary file,
// which is read while the application writes it, then removed. The pass over
// the report it makes (scan_report) is the one every report operation makes,
// each with its own use of the rows.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "clock.hpp"
#include "error.hpp"
#include "export_file.hpp"
#include "export_wait.hpp"
#include "file_reader.hpp"
#include "report.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

class PrivateFolder;
class RemovedOnSignal;

/// One condition a row must meet.
struct ColumnFilter {
  std::string contains;               // compared in lower case
  std::optional<std::string> column;  // header name, ASCII case ignored; absent: any column
  friend bool operator==(const ColumnFilter&, const ColumnFilter&) = default;
};

struct TransactionQuery {
  std::vector<ColumnFilter> filters;  // all must hold, applied in order
  std::uint64_t offset = 0;           // counts matching rows when filtering
  std::uint64_t limit = 0;            // 0: the page size
  bool transactions_only = false;     // drop annotation rows
  std::optional<ReportSource> source;  // absent: detect
  friend bool operator==(const TransactionQuery&, const TransactionQuery&) = default;
};

struct TransactionPage {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t offset = 0;
  std::uint64_t total_rows = 0;       // before any filtering
  std::uint64_t unreadable_rows = 0;  // export lines that did not parse
  std::uint64_t total_matched = 0;    // across the whole report
  std::uint64_t marker_rows = 0;      // among the rows read back, before filtering
  bool filtered = false;
  ReportSource source = ReportSource::LogicAnalyzer;
  friend bool operator==(const TransactionPage&, const TransactionPage&) = default;
};

/// The most rows one page holds, and the most a whole-report read takes.
inline constexpr std::uint64_t max_page_rows = 500;
inline constexpr std::uint64_t max_scan_rows = 10000000;

/// `limit` when it is 1 to 500, otherwise 500.
std::uint64_t page_size(std::uint64_t limit);

/// A page answered without reading anything.
struct EmptyPage {
  std::uint64_t total_matched;
  bool filtered;
};

/// Rows first_row to last_row exported and read back; `cut` when the page is
/// cut from them locally, `filtered` when matches are counted.
struct ReadRows {
  std::uint64_t first_row;
  std::uint64_t last_row;
  bool cut;
  bool filtered;
};

using QueryPlan = std::variant<EmptyPage, ReadRows>;

/// The plan for a query on a report of `rows` rows and `columns` columns.
/// Fails with ReportTooLargeToScan when it would read more than max_scan_rows.
[[nodiscard]] std::expected<QueryPlan, Error> plan_query(const TransactionQuery& query, ReportSource source,
                                                         std::uint64_t rows, std::uint64_t columns);

/// The plan of an operation over every row: none (EmptyPage, no rows
/// matched when `filtered`) from a report without rows or columns, else all
/// of them. Fails with ReportTooLargeToScan above max_scan_rows.
[[nodiscard]] std::expected<QueryPlan, Error> plan_whole_report(std::uint64_t rows, std::uint64_t columns,
                                                                bool filtered);

/// A temporary export file: its name in this process's private folder, which
/// it holds.
struct PageFile {
  std::shared_ptr<const PrivateFolder> folder;
  std::filesystem::path name;
  /// Its path, as the application is told it.
  std::filesystem::path path() const;
};

/// A fresh temporary export file, "vantrel-page-{pid}-{seq}.csv" in this
/// process's private folder (temp_dir.hpp), {seq} taken from a process-wide
/// atomic counter; a file of that name already there is removed, so that it
/// cannot pass for the export. Fails with TempDirUnavailable when the folder
/// cannot be made or such a file cannot be removed.
[[nodiscard]] std::expected<PageFile, Error> next_page_file();

/// The path as the export command names it: text, with forward slashes.
std::string command_path(const std::filesystem::path& path);

/// Removes `file` when it goes (a failure to is left to the folder's own
/// removal), and while it lives has a signal that ends the process remove it
/// (signal_cleanup.hpp).
class PageFileRemoval {
 public:
  explicit PageFileRemoval(const PageFile& file);
  ~PageFileRemoval();
  PageFileRemoval(const PageFileRemoval&) = delete;
  PageFileRemoval& operator=(const PageFileRemoval&) = delete;

 private:
  const PageFile& file_;
  std::unique_ptr<RemovedOnSignal> on_signal_;
};

/// Column filters as a report's rows are matched against them: each one's
/// column looked up once the header is read, its text lowered once. Refers
/// to `filters`, which must outlive it.
class RowFilters {
 public:
  explicit RowFilters(const std::vector<ColumnFilter>& filters);

  /// Looks up the filters' columns in `headers`; the first that is missing
  /// is kept for finish().
  void resolve(const std::vector<std::string>& headers);

  /// Whether `row` meets every filter; false once a column was missing.
  bool matches(Row row);

  /// Once every line was read: UnknownColumn when a filter names a column the
  /// header does not have (or there was no header).
  [[nodiscard]] std::expected<void, Error> finish();

 private:
  struct Filter {
    std::optional<std::size_t> column;  // absent: any column
    LowerCaseMatcher matcher;
  };

  const std::vector<ColumnFilter>* wanted_;
  std::vector<Filter> filters_;
  std::optional<Error> missing_column_;
  bool resolved_ = false;
};

/// The rows of an export that a query keeps, picked as they go by: the rows
/// past the `wanted` first are dropped, markers counted (and dropped for
/// `transactions_only`), and the filters applied, their columns looked up once
/// the header is read.
class RowSelection {
 public:
  RowSelection(const std::vector<ColumnFilter>& filters, bool transactions_only, std::uint64_t wanted);

  void header(const std::vector<std::string>& headers);

  /// Whether `row`, the next one of the export, is kept.
  bool keep(Row row);

  /// Once every line was read: UnknownColumn when a filter names a column the
  /// header does not have (or there is no header).
  [[nodiscard]] std::expected<void, Error> finish() { return filters_.finish(); }

  std::uint64_t marker_rows() const { return marker_rows_; }
  std::optional<std::size_t> timestamp() const { return timestamp_; }

  /// The offset in the report, from 0, of the row keep() last took in.
  std::uint64_t offset() const { return seen_ - 1; }

 private:
  RowFilters filters_;
  bool transactions_only_;
  std::uint64_t wanted_;
  std::uint64_t seen_ = 0;
  std::uint64_t marker_rows_ = 0;
  std::optional<std::size_t> timestamp_;
};

/// The page of a query cut from an export as its rows go by: the rows the
/// query's RowSelection keeps counted as matches, the page's rows kept.
class PageBuilder {
 public:
  PageBuilder(const TransactionQuery& query, const ReadRows& plan);

  void header(const std::vector<std::string>& headers);
  void row(Row row);

  /// The page, once every line was read; fails with UnknownColumn when a
  /// filter names a column the header does not have (or there is no header).
  [[nodiscard]] std::expected<TransactionPage, Error> finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                             ReportSource source) &&;

 private:
  const TransactionQuery* query_;
  ReadRows plan_;
  std::uint64_t page_size_;
  RowSelection selection_;
  TransactionPage page_;
};

/// Has the application export rows plan.first_row to plan.last_row (columns
/// 0 to columns - 1) of `source` to a fresh temporary file, and reads it
/// while it is written to the visitor `make_visitor` makes (wait_for_file,
/// followed through `watch`), through the private folder's handle: the
/// folder renamed, or another put in its place, never feeds the visitor
/// another file (what the application writes elsewhere is not read, and the
/// wait fails as for a file never written).
/// Fails with TempDirUnavailable, the command builder's error, the command's
/// error or the wait's error. The temporary file is removed on every path
/// that sent the export, and by a signal that ends the process meanwhile.
template <VisaApi V, Clock C, typename MakeVisitor>
[[nodiscard]] std::expected<ReadExport<std::invoke_result_t<MakeVisitor&>>, Error> export_rows(
    Session<V, C>& session, ReportSource source, const ReadRows& plan, std::uint64_t columns, MakeVisitor make_visitor,
    const FileWatch& watch) {
  auto file = next_page_file();
  if (!file) return std::unexpected(std::move(file.error()));
  auto command = save_range(source, command_path(file->path()), plan.first_row, plan.last_row, columns - 1);
  if (!command) return std::unexpected(std::move(command.error()));

  const PageFileRemoval removal(*file);
  auto read_back = [&]() -> std::expected<ReadExport<std::invoke_result_t<MakeVisitor&>>, Error> {
    auto sent = session.command(*command);
    if (!sent) return std::unexpected(std::move(sent.error()));
    return wait_for_export(session, plan.last_row - plan.first_row + 1, files_in(file->folder), file->name,
                           std::move(make_visitor), watch);
  }();
  return read_back;
}

/// What one pass over the open report does, for scan_report: the rows it
/// plans to read, what it answers when it reads none, and the visitor that
/// makes its result of the rows read (ExportVisitor, and then
/// `finish(unreadable, total_rows, source) &&`, which gives the result or the
/// error the rows came to).
template <typename S>
concept ReportScan = requires(const S& scan, ReportSource source, std::uint64_t rows, const EmptyPage& empty,
                              const ReadRows& read) {
  typename S::Result;
  { scan.plan(source, rows, rows) } -> std::same_as<std::expected<QueryPlan, Error>>;
  { scan.empty(empty, source, rows) } -> std::same_as<std::expected<typename S::Result, Error>>;
  { scan.visitor(read) } -> ExportVisitor;
};

/// The one pass every report operation makes: resolves the source, asks its
/// column count and plans; then answers without reading (scan.empty), or has
/// the planned rows exported and hands them to the visitor scan.visitor
/// makes as the file is written (export_rows, followed through `watch`),
/// whose finish is the answer. Fails with the resolution's error, an
/// unreadable column count, the plan's error, export_rows' errors or the
/// visitor's.
template <VisaApi V, Clock C, ReportScan S>
[[nodiscard]] std::expected<typename S::Result, Error> scan_report(Session<V, C>& session,
                                                                   std::optional<ReportSource> requested, const S& scan,
                                                                   const FileWatch& watch) {
  auto resolved = resolve_source(session, requested);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const auto [source, rows] = *resolved;
  auto columns = count(session, column_count_query(source));
  if (!columns) return std::unexpected(std::move(columns.error()));

  auto plan = scan.plan(source, rows, *columns);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (const auto* empty = std::get_if<EmptyPage>(&*plan)) return scan.empty(*empty, source, rows);
  const ReadRows& read = std::get<ReadRows>(*plan);
  auto read_back = export_rows(
      session, source, read, *columns, [&] { return scan.visitor(read); }, watch);
  if (!read_back) return std::unexpected(std::move(read_back.error()));
  return std::move(read_back->visitor).finish(read_back->unreadable, rows, source);
}

/// query_transactions' pass: the rows plan_query picks, the page cut from
/// them as they go by (PageBuilder).
struct QueryScan {
  using Result = TransactionPage;
  const TransactionQuery* query;

  std::expected<QueryPlan, Error> plan(ReportSource source, std::uint64_t rows, std::uint64_t columns) const {
    return plan_query(*query, source, rows, columns);
  }
  /// The page of a report read no further: no headers, no rows.
  std::expected<TransactionPage, Error> empty(const EmptyPage& empty, ReportSource source, std::uint64_t rows) const;
  PageBuilder visitor(const ReadRows& read) const { return PageBuilder(*query, read); }
};

/// One page of the open report's transactions, the export file read back
/// while the application writes it (export_rows, followed through `watch`).
/// Fails with the resolution's error, an unreadable column count,
/// ReportTooLargeToScan, export_rows' errors, or UnknownColumn.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<TransactionPage, Error> query_transactions(Session<V, C>& session,
                                                                       const TransactionQuery& query,
                                                                       const FileWatch& watch = {}) {
  return scan_report(session, query.source, QueryScan{&query}, watch);
}

}  // namespace vantrel
