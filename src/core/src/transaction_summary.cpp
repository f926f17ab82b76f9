// Transaction summary: the checks, the plan and the counting, which need no
// session.
#include "transaction_summary.hpp"

#include <algorithm>

#include "whitespace.hpp"

namespace vantrel {

std::expected<void, Error> check_counted_columns(const std::vector<std::string>& group_by, std::uint64_t top) {
  if (group_by.size() > max_group_columns) {
    return std::unexpected(
        Error::InvalidArgument{"group_by", "names " + std::to_string(group_by.size()) + " columns; at most " +
                                               std::to_string(max_group_columns) + " can be counted at once"});
  }
  if (top < 1 || top > max_top_values) {
    return std::unexpected(
        Error::InvalidArgument{"top", std::to_string(top) + " is not from 1 to " + std::to_string(max_top_values)});
  }
  return {};
}

std::expected<void, Error> check_summary_request(const SummaryRequest& request) {
  return check_counted_columns(request.group_by, request.top);
}

std::expected<QueryPlan, Error> SummaryScan::plan(ReportSource, std::uint64_t rows, std::uint64_t columns) const {
  return plan_whole_report(rows, columns, !request->filters.empty() || request->transactions_only);
}

std::expected<TransactionSummary, Error> SummaryScan::empty(const EmptyPage& empty, ReportSource source,
                                                            std::uint64_t rows) const {
  TransactionSummary summary;
  summary.total_rows = rows;
  summary.total_matched = empty.total_matched;
  summary.filtered = empty.filtered;
  summary.source = source;
  for (const std::string& name : request->group_by) summary.groups.push_back(ColumnCounts{name, {}, 0, 0});
  return summary;
}

SummaryCounter::SummaryCounter(std::vector<Group> groups, std::optional<std::size_t> timestamp, std::uint64_t top)
    : groups_(std::move(groups)), tallies_(groups_.size()), timestamp_(timestamp), top_(top) {}

void SummaryCounter::add(Row row) {
  ++matched_;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    const std::size_t column = groups_[i].column;
    const std::string_view value = column < row.size() ? row[column] : std::string_view();
    Tally& tally = tallies_[i];
    if (auto seen = tally.find(value); seen != tally.end()) {
      ++seen->second;
    } else {
      tally.emplace(value, 1);
    }
  }
  if (timestamp_ && *timestamp_ < row.size()) {
    const std::string_view stamp = trim_white_space(row[*timestamp_]);
    if (!stamp.empty()) {
      if (!first_timestamp_) first_timestamp_.emplace(stamp);
      if (!last_timestamp_) last_timestamp_.emplace();
      last_timestamp_->assign(stamp);
    }
  }
}

TransactionSummary SummaryCounter::summary() const {
  TransactionSummary out;
  out.total_matched = matched_;
  out.first_timestamp = first_timestamp_;
  out.last_timestamp = last_timestamp_;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    std::vector<const Tally::value_type*> ranked;
    ranked.reserve(tallies_[i].size());
    for (const auto& entry : tallies_[i]) ranked.push_back(&entry);
    const auto before = [](const Tally::value_type* a, const Tally::value_type* b) {
      return a->second != b->second ? a->second > b->second : a->first < b->first;
    };
    const std::size_t named = static_cast<std::size_t>(std::min<std::uint64_t>(top_, ranked.size()));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(named), ranked.end(), before);
    ColumnCounts counts{groups_[i].name, {}, matched_, ranked.size()};
    for (std::size_t n = 0; n < named; ++n) {
      counts.top.push_back(ValueCount{ranked[n]->first, ranked[n]->second});
      counts.other_rows -= ranked[n]->second;
    }
    out.groups.push_back(std::move(counts));
  }
  return out;
}

SummaryBuilder::SummaryBuilder(const SummaryRequest& request, const ReadRows& plan)
    : request_(&request),
      selection_(request.filters, request.transactions_only, plan.last_row - plan.first_row + 1) {}

void SummaryBuilder::header(const std::vector<std::string>& headers) {
  headers_ = headers;
  selection_.header(headers);
  std::vector<SummaryCounter::Group> groups;
  for (const std::string& name : request_->group_by) {
    const auto column = find_column(headers, name);
    if (!column) {
      missing_column_ = Error::UnknownColumn{name, headers};
      return;
    }
    groups.push_back({name, *column});
  }
  counter_.emplace(std::move(groups), selection_.timestamp(), request_->top);
}

void SummaryBuilder::row(Row row) {
  // Kept rows are counted only once the header gave the counted columns.
  if (selection_.keep(row) && counter_) counter_->add(row);
}

std::expected<TransactionSummary, Error> SummaryBuilder::finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                                ReportSource source) && {
  if (auto checked = selection_.finish(); !checked) return std::unexpected(std::move(checked.error()));
  if (!counter_ && !missing_column_ && !request_->group_by.empty()) {
    missing_column_ = Error::UnknownColumn{request_->group_by.front(), {}};
  }
  if (missing_column_) return std::unexpected(std::move(*missing_column_));
  TransactionSummary summary = counter_ ? counter_->summary() : TransactionSummary{};
  summary.headers = std::move(headers_);
  summary.total_rows = total_rows;
  summary.unreadable_rows = unreadable;
  summary.marker_rows = selection_.marker_rows();
  summary.filtered = !request_->filters.empty() || request_->transactions_only;
  summary.source = source;
  return summary;
}

}  // namespace vantrel
