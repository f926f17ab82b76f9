// Transaction intervals: the check, the pairing and the builder, which need
// no session.
#include "transaction_intervals.hpp"

#include "timestamp.hpp"

namespace vantrel {
namespace {

// The selection's own filters: none, the `from` and `to` rules being matched
// on their own. RowSelection keeps a reference, so it must outlive them all.
const std::vector<ColumnFilter>& no_filters() {
  static const std::vector<ColumnFilter> none;
  return none;
}

}  // namespace

std::expected<void, Error> check_interval_request(const IntervalRequest& request) {
  if (request.bins < 1 || request.bins > max_bins) {
    return std::unexpected(
        Error::InvalidArgument{"bins", std::to_string(request.bins) + " is not from 1 to " + std::to_string(max_bins)});
  }
  return {};
}

std::expected<QueryPlan, Error> IntervalScan::plan(ReportSource, std::uint64_t rows, std::uint64_t columns) const {
  return plan_whole_report(rows, columns, true);
}

std::expected<TransactionIntervals, Error> IntervalScan::empty(const EmptyPage&, ReportSource source,
                                                               std::uint64_t rows) const {
  TransactionIntervals none;
  none.total_rows = rows;
  none.paired = request->to.has_value();
  none.source = source;
  return none;
}

void IntervalPairing::add(bool starts, bool ends, std::uint64_t offset, std::string_view timestamp,
                          std::optional<std::int64_t> time) {
  if (!paired_) ends = starts;
  if (starts) ++from_rows_;
  if (ends && paired_) ++to_rows_;
  if (ends && open_) {
    if (open_->time && time) measure(*open_, offset, timestamp, *time);
    open_.reset();
  }
  if (!starts) return;
  if (open_) ++unpaired_;
  if (!open_) open_.emplace();
  open_->offset = offset;
  open_->timestamp.assign(timestamp);
  open_->time = time;
}

void IntervalPairing::measure(const Open& from, std::uint64_t offset, std::string_view timestamp, std::int64_t time) {
  const std::int64_t length = time - *from.time;
  lengths_.push_back(length);
  const auto rows = [&] {
    return IntervalRows{length, {from.offset, from.timestamp, *from.time}, {offset, std::string(timestamp), time}};
  };
  if (!shortest_ || length < shortest_->length) shortest_ = rows();
  if (!longest_ || length > longest_->length) longest_ = rows();
}

TransactionIntervals IntervalPairing::finish(std::uint32_t bins) {
  TransactionIntervals out;
  out.paired = paired_;
  out.from_rows = from_rows_;
  out.to_rows = to_rows_;
  out.intervals = lengths_.size();
  out.unpaired = unpaired_ + (paired_ && open_ ? 1 : 0);
  if (!lengths_.empty()) out.statistics = interval_statistics(lengths_, bins);
  out.shortest = shortest_;
  out.longest = longest_;
  return out;
}

IntervalBuilder::IntervalBuilder(const IntervalRequest& request, const ReadRows& plan)
    : request_(&request),
      selection_(no_filters(), request.transactions_only, plan.last_row - plan.first_row + 1),
      from_(request.from),
      pairing_(request.to.has_value()) {
  if (request.to) to_.emplace(*request.to);
}

void IntervalBuilder::header(const std::vector<std::string>& headers) {
  headers_ = headers;
  selection_.header(headers);
  from_.resolve(headers);
  if (to_) to_->resolve(headers);
  if (const auto column = selection_.timestamp()) bare_exponent_ = bare_timestamp_exponent(headers[*column]);
}

void IntervalBuilder::row(Row row) {
  // Without a timestamp column nothing can be measured; finish says so.
  const auto column = selection_.timestamp();
  if (!selection_.keep(row) || !column) return;
  const bool starts = from_.matches(row);
  const bool ends = to_ && to_->matches(row);
  if (!starts && !ends) return;
  const std::string_view cell = *column < row.size() ? row[*column] : std::string_view();
  const auto time = parse_timestamp(cell, bare_exponent_);
  if (!time) ++untimed_rows_;
  pairing_.add(starts, ends, selection_.offset(), cell, time);
}

std::expected<TransactionIntervals, Error> IntervalBuilder::finish(std::uint64_t unreadable, std::uint64_t total_rows,
                                                                   ReportSource source) && {
  if (auto checked = selection_.finish(); !checked) return std::unexpected(std::move(checked.error()));
  if (auto checked = from_.finish(); !checked) return std::unexpected(std::move(checked.error()));
  if (to_) {
    if (auto checked = to_->finish(); !checked) return std::unexpected(std::move(checked.error()));
  }
  if (!selection_.timestamp()) return std::unexpected(Error::NoTimestampColumn{std::move(headers_)});
  // Checked before anything was sent, so within max_bins.
  TransactionIntervals out = pairing_.finish(static_cast<std::uint32_t>(request_->bins));
  out.headers = std::move(headers_);
  out.total_rows = total_rows;
  out.unreadable_rows = unreadable + untimed_rows_;
  out.marker_rows = selection_.marker_rows();
  out.source = source;
  return out;
}

}  // namespace vantrel
