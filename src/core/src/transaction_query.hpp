// Transaction query: reads decoded transactions back one page at a time,
// optionally filtered, by having the application export the report (or, for
// the Exerciser report without filters, just the page) to a temporary file,
// which is read, parsed and removed again.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "clock.hpp"
#include "error.hpp"
#include "ffi.hpp"
#include "report.hpp"
#include "report_export.hpp"
#include "session.hpp"

namespace vantrel {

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
inline constexpr std::uint64_t max_scan_rows = 200000;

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
/// Fails with ReportTooLargeToScan when it would read more than 200000 rows.
std::expected<QueryPlan, Error> plan_query(const TransactionQuery& query, ReportSource source, std::uint64_t rows,
                                           std::uint64_t columns);

/// A fresh temporary export path, "vantrel-page-{pid}-{seq}.csv" in this
/// process's temporary directory, {seq} taken from a process-wide atomic
/// counter. Fails with Command(FileAccessError) when there is no directory.
std::expected<std::filesystem::path, Error> next_page_path();

/// The path as the export command names it: text, with forward slashes.
std::string command_path(const std::filesystem::path& path);

/// Steps after the file was read: parse, cut to the plan's rows, count and
/// drop markers, filter (UnknownColumn for a missing column) and cut the page.
std::expected<TransactionPage, Error> finish_page(std::string text, const TransactionQuery& query,
                                                  const ReadRows& plan, std::uint64_t total_rows,
                                                  ReportSource source);

/// Waits until `read` gives the same non-zero length twice, one poll apart
/// (a failed read counts as length 0), within `timeout`. Fails with
/// UnexpectedReply ("an export file the application never finished writing").
template <Clock C, typename Read>
std::expected<std::string, Error> wait_for_file(C& clock, std::chrono::nanoseconds timeout,
                                                std::chrono::nanoseconds poll, Read read) {
  const auto deadline = clock.elapsed() + timeout;
  std::optional<std::string> text = read();
  std::size_t length = text ? text->size() : 0;
  for (;;) {
    if (clock.elapsed() >= deadline) {
      return std::unexpected(Error::UnexpectedReply{"an export file the application never finished writing"});
    }
    clock.sleep(poll);
    text.reset();  // one copy of a large file in memory at a time
    text = read();
    const std::size_t again = text ? text->size() : 0;
    if (text && again > 0 && again == length) return std::move(*text);
    length = again;
  }
}

/// One page of the open report's transactions. Fails with the resolution's
/// error, an unreadable column count, ReportTooLargeToScan, the command's
/// error, an export file never finished, or UnknownColumn. The temporary file
/// is removed on every path that sent the export.
template <VisaApi V, Clock C>
std::expected<TransactionPage, Error> query_transactions(VantrelAdapter<V, C>& adapter,
                                                         const TransactionQuery& query) {
  auto resolved = resolve_source(adapter, query.source);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const auto [source, rows] = *resolved;
  auto columns = adapter.count(column_count_query(source));
  if (!columns) return std::unexpected(std::move(columns.error()));

  auto plan = plan_query(query, source, rows, *columns);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (const auto* empty = std::get_if<EmptyPage>(&*plan)) {
    TransactionPage page;
    page.offset = query.offset;
    page.total_rows = rows;
    page.total_matched = empty->total_matched;
    page.filtered = empty->filtered;
    page.source = source;
    return page;
  }
  const ReadRows& read = std::get<ReadRows>(*plan);

  auto path = next_page_path();
  if (!path) return std::unexpected(std::move(path.error()));
  auto command = save_range(source, command_path(*path), read.first_row, read.last_row, *columns - 1);
  if (!command) return std::unexpected(std::move(command.error()));

  auto text = [&]() -> std::expected<std::string, Error> {
    auto sent = adapter.session().command(*command);
    if (!sent) return std::unexpected(std::move(sent.error()));
    const SessionConfig& config = adapter.session().config();
    return wait_for_file(adapter.session().clock(), config.command_timeout, config.poll_interval_max,
                         [&] { return adapter.reader(*path); });
  }();
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
  if (!text) return std::unexpected(std::move(text.error()));
  return finish_page(std::move(*text), query, read, rows, source);
}

}  // namespace vantrel
