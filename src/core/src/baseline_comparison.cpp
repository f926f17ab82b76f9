// Baseline comparison: the checks, the arithmetic of counts and the builder,
// which need no session.
#include "baseline_comparison.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel {
namespace {

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

std::vector<std::string> cells_of(Row row) { return std::vector<std::string>(row.begin(), row.end()); }

// The shortest decimal that reads back as `value`: -1, 2.5.
std::string decimal(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace

std::string_view verdict_name(Verdict verdict) { return verdict == Verdict::Same ? "same" : "changed"; }

std::expected<void, Error> check_compare_request(const CompareRequest& request) {
  if (auto checked = check_counted_columns(request.group_by, request.top); !checked) return checked;
  if (!std::isfinite(request.max_change_percent) || request.max_change_percent < 0) {
    return std::unexpected(Error::InvalidArgument{
        "max_change_percent", decimal(request.max_change_percent) + " is not a percentage of 0 or more"});
  }
  return {};
}

std::optional<double> change_percent(std::uint64_t baseline, std::uint64_t current) {
  if (baseline == current) return 0.0;
  if (baseline == 0) return std::nullopt;
  const double moved = static_cast<double>(distance(baseline, current)) * 100.0 / static_cast<double>(baseline);
  return current > baseline ? moved : -moved;
}

bool moved_beyond(std::uint64_t baseline, std::uint64_t current, double max_percent) {
  if (baseline == current) return false;
  if (baseline == 0) return true;
  // In whole numbers where they are exact: rows x 100 against the threshold's share of the baseline.
  return static_cast<double>(distance(baseline, current)) * 100.0 > max_percent * static_cast<double>(baseline);
}

void order_changes(std::vector<CountChange>& changes) {
  const auto size = [](const CountChange& c) {
    return c.change_percent ? std::abs(*c.change_percent) : std::numeric_limits<double>::infinity();
  };
  std::sort(changes.begin(), changes.end(), [&](const CountChange& a, const CountChange& b) {
    if (size(a) != size(b)) return size(a) > size(b);
    const std::uint64_t moved_a = distance(a.baseline, a.current), moved_b = distance(b.baseline, b.current);
    if (moved_a != moved_b) return moved_a > moved_b;
    return a.value < b.value;
  });
}

Verdict verdict_of(const BaselineComparison& comparison, double max_percent) {
  bool moved = moved_beyond(comparison.baseline.matched_rows, comparison.current.matched_rows, max_percent);
  for (const GroupChanges& group : comparison.groups) {
    // The named changes are the largest, so the others moved no further.
    for (const CountChange& change : group.changes) {
      moved = moved || moved_beyond(change.baseline, change.current, max_percent);
    }
  }
  const bool rows_differ = comparison.first_difference.has_value();
  return moved || (max_percent == 0 && rows_differ) ? Verdict::Changed : Verdict::Same;
}

std::expected<QueryPlan, Error> ComparisonScan::plan(ReportSource, std::uint64_t rows, std::uint64_t columns) const {
  return plan_whole_report(rows, columns, true);
}

std::expected<BaselineComparison, Error> ComparisonScan::empty(const EmptyPage&, ReportSource source,
                                                               std::uint64_t rows) const {
  ComparisonBuilder empty(*request, *baseline, 0);
  empty.header(baseline->headers());
  return std::move(empty).finish(0, rows, source);
}

ComparisonBuilder::ComparisonBuilder(const CompareRequest& request, BaselineFile& baseline, std::uint64_t wanted)
    : request_(&request),
      baseline_(&baseline),
      baseline_selection_(request.filters, request.transactions_only, std::numeric_limits<std::uint64_t>::max()),
      current_selection_(request.filters, request.transactions_only, wanted),
      tallies_(request.group_by.size()) {
  if (auto rewound = baseline.rewind(); !rewound) failure_ = std::move(rewound.error());
  baseline_selection_.header(baseline.headers());
}

void ComparisonBuilder::header(const std::vector<std::string>& headers) {
  header_read_ = true;
  headers_ = headers;
  current_selection_.header(headers);
  if (failure_) return;
  if (headers != baseline_->headers()) {
    failure_ = Error::BaselineColumnsDiffer{baseline_->path(), baseline_->headers(), headers};
    return;
  }
  resolve(headers);
}

void ComparisonBuilder::resolve(const std::vector<std::string>& headers) {
  for (const std::string& name : request_->group_by) {
    const auto column = find_column(headers, name);
    if (!column) {
      failure_ = Error::UnknownColumn{name, headers};
      return;
    }
    group_columns_.push_back(*column);
  }
  ignored_.assign(headers.size(), false);
  if (!request_->ignore) {
    if (const auto column = timestamp_column(headers)) ignored_[*column] = true;
    return;
  }
  for (const std::string& name : *request_->ignore) {
    const auto column = find_column(headers, name);
    if (!column) {
      failure_ = Error::UnknownColumn{name, headers};
      return;
    }
    ignored_[*column] = true;
  }
}

void ComparisonBuilder::count(std::optional<Row> baseline, std::optional<Row> current) {
  if (baseline) ++matched_[in_baseline];
  if (current) ++matched_[in_report];
  for (std::size_t i = 0; i < group_columns_.size(); ++i) {
    const std::size_t column = group_columns_[i];
    const auto value = [column](std::optional<Row> row) -> std::optional<std::string_view> {
      if (!row) return std::nullopt;
      return column < row->size() ? (*row)[column] : std::string_view();
    };
    const auto b = value(baseline), c = value(current);
    Tally& tally = tallies_[i];
    const auto entry = [&tally](std::string_view text) -> std::array<std::uint64_t, 2>& {
      auto seen = tally.find(text);
      if (seen == tally.end()) seen = tally.emplace(text, std::array<std::uint64_t, 2>{}).first;
      return seen->second;
    };
    // Rows side by side mostly hold the same value: it is looked up once.
    if (b && c && *b == *c) {
      auto& counts = entry(*b);
      ++counts[in_baseline];
      ++counts[in_report];
      continue;
    }
    if (b) ++entry(*b)[in_baseline];
    if (c) ++entry(*c)[in_report];
  }
}

bool ComparisonBuilder::differ(Row baseline, Row current) const {
  // A row shorter than another is read as ending in empty cells, as a text
  // export writes the cells a row lacks.
  for (std::size_t column = 0; column < std::max(baseline.size(), current.size()); ++column) {
    if (column < ignored_.size() && ignored_[column]) continue;
    const std::string_view a = column < baseline.size() ? baseline[column] : std::string_view();
    const std::string_view b = column < current.size() ? current[column] : std::string_view();
    if (a != b) return true;
  }
  return false;
}

std::optional<Row> ComparisonBuilder::next_baseline() {
  while (!failure_) {
    auto row = baseline_->next();
    if (!row) {
      failure_ = std::move(row.error());
      break;
    }
    if (!*row) break;
    if (!baseline_selection_.keep(**row)) continue;
    return *row;
  }
  return std::nullopt;
}

void ComparisonBuilder::row(Row row) {
  if (failure_ || !current_selection_.keep(row)) return;
  const std::optional<Row> beside = next_baseline();
  if (failure_) return;
  count(beside, row);
  if (first_difference_) return;
  if (!beside) {
    first_difference_ = FirstDifference{std::nullopt, DifferingRow{current_selection_.offset(), cells_of(row)}};
  } else if (differ(*beside, row)) {
    first_difference_ = FirstDifference{DifferingRow{baseline_selection_.offset(), cells_of(*beside)},
                                        DifferingRow{current_selection_.offset(), cells_of(row)}};
  }
}

std::expected<BaselineComparison, Error> ComparisonBuilder::finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                                   ReportSource source) && {
  if (!header_read_) header(baseline_->headers());
  // The baseline's rows past the report's last.
  while (const std::optional<Row> rest = next_baseline()) {
    count(rest, std::nullopt);
    if (!first_difference_) {
      first_difference_ = FirstDifference{DifferingRow{baseline_selection_.offset(), cells_of(*rest)}, std::nullopt};
    }
  }
  if (failure_) return std::unexpected(std::move(*failure_));
  if (auto checked = current_selection_.finish(); !checked) return std::unexpected(std::move(checked.error()));
  if (auto checked = baseline_selection_.finish(); !checked) return std::unexpected(std::move(checked.error()));

  BaselineComparison out;
  out.baseline_path = baseline_->path();
  out.headers = std::move(headers_);
  for (std::size_t column = 0; column < ignored_.size(); ++column) {
    if (ignored_[column]) out.ignored.push_back(out.headers[column]);
  }
  out.baseline = {baseline_->rows(), baseline_selection_.marker_rows(), matched_[in_baseline], baseline_->unreadable()};
  out.current = {total_rows, current_selection_.marker_rows(), matched_[in_report], unreadable};
  out.matched_change_percent = change_percent(matched_[in_baseline], matched_[in_report]);
  for (std::size_t i = 0; i < tallies_.size(); ++i) {
    GroupChanges group{request_->group_by[i], {}, 0};
    for (const auto& [value, counts] : tallies_[i]) {
      if (counts[in_baseline] == counts[in_report]) continue;
      group.changes.push_back(
          {value, counts[in_baseline], counts[in_report], change_percent(counts[in_baseline], counts[in_report])});
    }
    order_changes(group.changes);
    if (group.changes.size() > request_->top) {
      group.other_changes = group.changes.size() - request_->top;
      group.changes.resize(static_cast<std::size_t>(request_->top));
    }
    out.groups.push_back(std::move(group));
  }
  out.first_difference = std::move(first_difference_);
  out.filtered = !request_->filters.empty() || request_->transactions_only;
  out.source = source;
  out.verdict = verdict_of(out, request_->max_change_percent);
  return out;
}

}  // namespace vantrel
