// Transaction query: the plan, the temporary file's name and the page cut,
// which need no session.
#include "transaction_query.hpp"

#include <algorithm>
#include <atomic>

#include "platform_text.hpp"
#include "signal_cleanup.hpp"
#include "temp_dir.hpp"

namespace vantrel {
namespace {

// The one state shared by all queries: the next temporary file's number.
constinit std::atomic<std::uint64_t> next_page_seq{0};

}  // namespace

std::uint64_t page_size(std::uint64_t limit) { return (limit >= 1 && limit <= max_page_rows) ? limit : max_page_rows; }

std::expected<QueryPlan, Error> plan_query(const TransactionQuery& query, ReportSource source, std::uint64_t rows,
                                           std::uint64_t columns) {
  const bool empty = rows == 0 || columns == 0;
  const bool whole_report_filtered = !query.filters.empty() || query.transactions_only;
  if (empty) {
    return EmptyPage{whole_report_filtered ? 0 : rows, whole_report_filtered};
  }
  if (!whole_report_filtered && query.offset >= rows) return EmptyPage{rows, false};
  if (!whole_report_filtered && source == ReportSource::Exerciser) {
    const std::uint64_t last = query.offset + std::min(page_size(query.limit) - 1, rows - 1 - query.offset);
    return ReadRows{query.offset, last, false, false};
  }
  if (rows > max_scan_rows) return std::unexpected(Error::ReportTooLargeToScan{rows, max_scan_rows});
  return ReadRows{0, rows - 1, true, whole_report_filtered};
}

std::expected<QueryPlan, Error> plan_whole_report(std::uint64_t rows, std::uint64_t columns, bool filtered) {
  if (rows == 0 || columns == 0) return EmptyPage{filtered ? 0 : rows, filtered};
  if (rows > max_scan_rows) return std::unexpected(Error::ReportTooLargeToScan{rows, max_scan_rows});
  return ReadRows{0, rows - 1, true, filtered};
}

std::expected<TransactionPage, Error> QueryScan::empty(const EmptyPage& empty, ReportSource source,
                                                       std::uint64_t rows) const {
  TransactionPage page;
  page.offset = query->offset;
  page.total_rows = rows;
  page.total_matched = empty.total_matched;
  page.filtered = empty.filtered;
  page.source = source;
  return page;
}

std::expected<PageFile, Error> next_page_file() {
  auto folder = private_temp_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  const std::uint64_t seq = next_page_seq.fetch_add(1);
  PageFile file{std::move(*folder),
                "vantrel-page-" + std::to_string(process_id()) + "-" + std::to_string(seq) + ".csv"};
  if (auto removed = file.folder->remove(file.name); !removed) {
    return std::unexpected(Error::TempDirUnavailable{
        path_text(file.folder->path().parent_path()), path_text(file.path()) + " is left from before: " + removed.error()});
  }
  return file;
}

std::filesystem::path PageFile::path() const { return folder->path() / name; }

PageFileRemoval::PageFileRemoval(const PageFile& file)
    : file_(file), on_signal_(std::make_unique<RemovedOnSignal>(file.folder->native_handle(), file.name)) {}

PageFileRemoval::~PageFileRemoval() { (void)file_.folder->remove(file_.name); }

std::string command_path(const std::filesystem::path& path) {
  std::string text = path_text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

RowFilters::RowFilters(const std::vector<ColumnFilter>& filters) : wanted_(&filters) {}

void RowFilters::resolve(const std::vector<std::string>& headers) {
  resolved_ = true;
  for (const ColumnFilter& filter : *wanted_) {
    std::optional<std::size_t> column;
    if (filter.column) {
      column = find_column(headers, *filter.column);
      if (!column) {
        missing_column_ = Error::UnknownColumn{*filter.column, headers};
        return;
      }
    }
    filters_.push_back({column, LowerCaseMatcher(filter.contains)});
  }
}

bool RowFilters::matches(Row row) {
  if (missing_column_) return false;
  return std::all_of(filters_.begin(), filters_.end(),
                     [&](Filter& filter) { return row_matches(row, filter.column, filter.matcher); });
}

std::expected<void, Error> RowFilters::finish() {
  if (!resolved_) resolve({});
  if (missing_column_) return std::unexpected(std::move(*missing_column_));
  return {};
}

RowSelection::RowSelection(const std::vector<ColumnFilter>& filters, bool transactions_only, std::uint64_t wanted)
    : filters_(filters), transactions_only_(transactions_only), wanted_(wanted) {}

void RowSelection::header(const std::vector<std::string>& headers) {
  timestamp_ = timestamp_column(headers);
  filters_.resolve(headers);
}

bool RowSelection::keep(Row row) {
  // Rows a file holds beyond the plan's are not the report's.
  if (seen_ == wanted_) return false;
  ++seen_;
  const bool marker = is_marker(row, timestamp_);
  if (marker) ++marker_rows_;
  if (marker && transactions_only_) return false;
  return filters_.matches(row);
}

PageBuilder::PageBuilder(const TransactionQuery& query, const ReadRows& plan)
    : query_(&query),
      plan_(plan),
      page_size_(page_size(query.limit)),
      selection_(query.filters, query.transactions_only, plan.last_row - plan.first_row + 1) {}

void PageBuilder::header(const std::vector<std::string>& headers) {
  page_.headers = headers;
  selection_.header(headers);
}

void PageBuilder::row(Row row) {
  if (!selection_.keep(row)) return;
  const std::uint64_t match = page_.total_matched++;
  if (plan_.cut && (match < query_->offset || page_.rows.size() >= page_size_)) return;
  page_.rows.emplace_back(row.begin(), row.end());
}

std::expected<TransactionPage, Error> PageBuilder::finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                          ReportSource source) && {
  if (auto checked = selection_.finish(); !checked) return std::unexpected(std::move(checked.error()));
  if (!plan_.filtered) page_.total_matched = total_rows;
  page_.marker_rows = selection_.marker_rows();
  page_.unreadable_rows = unreadable;
  page_.offset = query_->offset;
  page_.total_rows = total_rows;
  page_.filtered = plan_.filtered;
  page_.source = source;
  return std::move(page_);
}

}  // namespace vantrel
