// What vantrel prints.
#include "output.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "baseline_comparison.hpp"
#include "capture.hpp"
#include "export_file.hpp"
#include "report_export.hpp"
#include "timestamp.hpp"
#include "transaction_intervals.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"
#include "waveform.hpp"

namespace vantrel {
namespace {

std::string yes_no(bool value) { return value ? "true" : "false"; }

std::string joined(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += cells[i];
  }
  return line;
}

/// "1 row", "2 rows": `n` and the noun that agrees with it.
std::string counted(std::uint64_t n, std::string_view one, std::string_view several) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : several);
}

}  // namespace

Failure with_causes(std::string message, const Error& error) {
  Failure f{std::move(message), {error.message()}};
  if (auto source = error.source()) f.causes.push_back(*source);
  return f;
}

Failure from_error(const Error& error) {
  Failure f{error.message(), {}};
  if (auto source = error.source()) f.causes.push_back(*source);
  return f;
}

Failure with_remedy(Failure failure, const Remedy& remedy) {
  if (remedy.sentence) failure.remedy.push_back(*remedy.sentence);
  if (remedy.did_you_mean) failure.remedy.push_back("did you mean '" + *remedy.did_you_mean + "'?");
  return failure;
}

std::string failure_text(const Failure& f) {
  std::string out = "Error: " + f.message + "\n";
  if (!f.causes.empty()) {
    out += "\nCaused by:\n";
    for (std::size_t i = 0; i < f.causes.size(); ++i) {
      if (f.causes.size() == 1) {
        out += "    " + f.causes[i] + "\n";
      } else {
        std::string n = std::to_string(i);
        out += std::string(n.size() < 5 ? 5 - n.size() : 0, ' ') + n + ": " + f.causes[i] + "\n";
      }
    }
    if (!f.remedy.empty()) out += "\n";
  }
  for (const std::string& line : f.remedy) out += line + "\n";
  return out;
}

std::string warning_text(std::string_view message) { return "Warning: " + std::string(message) + "\n"; }

std::string shortest_decimal(double value) {
  char text[400];  // room for every double in fixed notation
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, ec == std::errc() ? end : text);
}

std::string tenths_of_seconds(std::chrono::nanoseconds d) {
  const auto tenths = (d.count() + 50'000'000) / 100'000'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

namespace {

/// "42.5%", or "-" for a figure that is absent, infinite or NaN: those say
/// nothing about how far the capture is.
std::string progress_figure(std::optional<double> percent) {
  return percent && std::isfinite(*percent) ? shortest_decimal(*percent) + "%" : "-";
}

}  // namespace

std::string capture_status_text(const CaptureStatus& status) {
  std::string out = "state\t" + status.state + "\n";
  out += "ready\t" + yes_no(status.ready) + "\n";
  out += "triggered\t" + yes_no(status.triggered) + "\n";
  out += "progress\t" + progress_figure(status.progress_percent) + "\n";
  return out;
}

std::string capture_wait_text(const CaptureWait& wait) {
  std::string out = "settled\t" + yes_no(wait.settled) + "\n";
  out += "state\t" + wait.status.state + "\n";
  out += "triggered\t" + yes_no(wait.status.triggered) + "\n";
  out += "waited\t" + tenths_of_seconds(wait.waited) + "s\n";
  out += "polls\t" + std::to_string(wait.polls) + "\n";
  return out;
}

std::string wait_progress_text(const CaptureStatus& status, std::chrono::nanoseconds waited,
                               std::uint64_t timeout_seconds) {
  // The phase comes verbatim; a line end in it would break the line.
  std::string phase = status.state;
  for (char& c : phase) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return "# " + phase + ", " + progress_figure(status.progress_percent) + ", " + tenths_of_seconds(waited) +
         "s of " + std::to_string(timeout_seconds) + "s";
}

std::string export_wait_text(const ExportLook& look) {
  std::string text = "# waiting for the application's export: " + tenths_of_seconds(look.waited) + "s, " +
                     std::to_string(look.size) + " bytes so far";
  if (look.rows_read != 0 && look.rows != 0) {
    text += ", " + std::to_string(std::min<std::uint64_t>(look.rows_read, look.rows) * 100 / look.rows) + "%";
  }
  return text;
}

const char* display_name(ReportSource source) {
  return source == ReportSource::Exerciser ? "exerciser" : "logic analyzer";
}

std::string transactions_text(const TransactionPage& page) {
  std::string out = joined(page.headers) + "\n";
  for (const auto& row : page.rows) out += joined(row) + "\n";
  return out;
}

std::string page_summary(const TransactionPage& page) {
  const std::uint64_t n = page.rows.size();
  const std::string range =
      n == 0 ? "" : "rows " + std::to_string(page.offset) + "-" + std::to_string(page.offset + n - 1) + " of ";
  if (page.filtered) {
    // Past the last match, "no rows matched" would not be true.
    if (n == 0 && page.total_matched != 0) {
      return "no rows at offset " + std::to_string(page.offset) + " of " + std::to_string(page.total_matched) +
             " matched (" + std::to_string(page.total_rows) + " scanned)";
    }
    if (n == 0) return "no rows matched of " + std::to_string(page.total_rows) + " scanned";
    return range + std::to_string(page.total_matched) + " matched (" + std::to_string(page.total_rows) + " scanned)";
  }
  if (n == 0) return "no rows at offset " + std::to_string(page.offset) + " of " + std::to_string(page.total_rows);
  return range + std::to_string(page.total_rows);
}

std::string page_summary_line(const TransactionPage& page) {
  std::string line = "# " + page_summary(page) + " from the " + display_name(page.source) + " report";
  if (page.marker_rows != 0) line += ", " + std::to_string(page.marker_rows) + " annotation rows";
  return line + "\n";
}

std::string summary_text(const TransactionSummary& summary) {
  std::string out = "column\tvalue\trows\n";
  for (const ColumnCounts& group : summary.groups) {
    for (const ValueCount& value : group.top) out += joined({group.column, value.value, std::to_string(value.count)}) + "\n";
  }
  return out;
}

std::string summary_line(const TransactionSummary& summary) {
  std::string line = "# ";
  if (summary.filtered) line += std::to_string(summary.total_matched) + " of ";
  line += counted(summary.total_rows, "row", "rows") + (summary.filtered ? " matched" : "");
  line += std::string(" from the ") + display_name(summary.source) + " report";
  if (summary.marker_rows != 0) line += ", " + counted(summary.marker_rows, "annotation row", "annotation rows");
  if (summary.first_timestamp) line += ", " + *summary.first_timestamp + " to " + summary.last_timestamp.value_or("");
  for (const ColumnCounts& group : summary.groups) {
    if (group.other_rows == 0) continue;
    line += "; " + group.column + ": " + counted(group.other_rows, "row holds ", "rows hold ") +
            counted(group.distinct_values - group.top.size(), "other value", "other values");
  }
  return line + "\n";
}

namespace {

std::string time_or_dash(std::optional<std::int64_t> picoseconds) {
  return picoseconds ? time_text(*picoseconds) : "-";
}

std::string interval_lines(const char* name, const std::optional<IntervalRows>& rows) {
  if (!rows) return std::string(name) + "\t-\n";
  std::string out = std::string(name) + "\t" + time_text(rows->length) + "\n";
  out += joined({std::string(name) + "_from", std::to_string(rows->from.offset), time_text(rows->from.time)}) + "\n";
  out += joined({std::string(name) + "_to", std::to_string(rows->to.offset), time_text(rows->to.time)}) + "\n";
  return out;
}

}  // namespace

std::string intervals_text(const TransactionIntervals& intervals) {
  std::string out = "intervals\t" + std::to_string(intervals.intervals) + "\n";
  out += "unpaired\t" + std::to_string(intervals.unpaired) + "\n";
  const auto& s = intervals.statistics;
  const std::pair<const char*, std::optional<std::int64_t>> figures[] = {
      {"min", s ? std::optional(s->min) : std::nullopt},   {"max", s ? std::optional(s->max) : std::nullopt},
      {"mean", s ? std::optional(s->mean) : std::nullopt}, {"stddev", s ? std::optional(s->stddev) : std::nullopt},
      {"p50", s ? std::optional(s->p50) : std::nullopt},   {"p90", s ? std::optional(s->p90) : std::nullopt},
      {"p99", s ? std::optional(s->p99) : std::nullopt},
  };
  for (const auto& [name, value] : figures) out += std::string(name) + "\t" + time_or_dash(value) + "\n";
  out += interval_lines("shortest", intervals.shortest);
  out += interval_lines("longest", intervals.longest);
  out += "\nlower\tupper\tcount\n";
  if (s) {
    for (const HistogramBin& bin : s->histogram) {
      out += joined({time_text(bin.lower), time_text(bin.upper), std::to_string(bin.count)}) + "\n";
    }
  }
  return out;
}

std::string intervals_line(const TransactionIntervals& intervals) {
  std::string line = "# " + std::to_string(intervals.intervals) + " intervals ";
  if (intervals.paired) {
    line += "from " + std::to_string(intervals.from_rows) + " from rows to " + std::to_string(intervals.to_rows) +
            " to rows, " + std::to_string(intervals.unpaired) + " unpaired";
  } else {
    line += "between consecutive rows of " + std::to_string(intervals.from_rows) + " selected";
  }
  line +=
      ", of " + std::to_string(intervals.total_rows) + " rows from the " + display_name(intervals.source) + " report";
  if (intervals.marker_rows != 0) line += ", " + counted(intervals.marker_rows, "annotation row", "annotation rows");
  if (intervals.unreadable_rows != 0) {
    line += ", " + counted(intervals.unreadable_rows, "unreadable row", "unreadable rows");
  }
  return line + "\n";
}

std::string change_text(std::optional<double> percent) {
  if (!percent) return "new";
  const double tenths = std::round(*percent * 10) / 10;
  return (tenths > 0 ? "+" : "") + shortest_decimal(tenths == 0 ? 0.0 : tenths) + "%";
}

namespace {

std::string counts_line(const char* name, std::uint64_t baseline, std::uint64_t current) {
  return joined({name, std::to_string(baseline), std::to_string(current),
                 change_text(change_percent(baseline, current))}) +
         "\n";
}

std::string differing_line(const char* name, const std::optional<DifferingRow>& row) {
  if (!row) return std::string(name) + "\t-\n";
  std::vector<std::string> cells{name, std::to_string(row->offset)};
  cells.insert(cells.end(), row->cells.begin(), row->cells.end());
  return joined(cells) + "\n";
}

}  // namespace

std::string comparison_text(const BaselineComparison& comparison) {
  const ComparedRows& b = comparison.baseline;
  const ComparedRows& c = comparison.current;
  std::string out = "verdict\t" + std::string(verdict_name(comparison.verdict)) + "\n";
  out += counts_line("rows", b.rows, c.rows);
  out += counts_line("marker_rows", b.marker_rows, c.marker_rows);
  if (comparison.filtered) out += counts_line("matched", b.matched_rows, c.matched_rows);
  if (const auto& difference = comparison.first_difference) {
    out += differing_line("baseline_row", difference->baseline);
    out += differing_line("current_row", difference->current);
  }
  out += "\ncolumn\tvalue\tbaseline\tcurrent\tchange\n";
  for (const GroupChanges& group : comparison.groups) {
    for (const CountChange& change : group.changes) {
      out += joined({group.column, change.value, std::to_string(change.baseline), std::to_string(change.current),
                     change_text(change.change_percent)}) +
             "\n";
    }
  }
  return out;
}

std::string comparison_line(const BaselineComparison& comparison) {
  std::string line = "# " + std::string(verdict_name(comparison.verdict)) + " against " + comparison.baseline_path +
                     ": " + std::to_string(comparison.current.matched_rows) +
                     (comparison.filtered ? " matched rows against " : " rows against ") +
                     std::to_string(comparison.baseline.matched_rows);
  if (const auto& difference = comparison.first_difference) {
    const auto at = [](const std::optional<DifferingRow>& row) {
      return row ? "row " + std::to_string(row->offset) : std::string("its end");
    };
    line += ", first difference at " + at(difference->current) + " of the report and " + at(difference->baseline) +
            " of the baseline";
  }
  std::uint64_t moved = 0;
  for (const GroupChanges& group : comparison.groups) moved += group.changes.size() + group.other_changes;
  if (moved != 0) line += ", " + std::to_string(moved) + " counts moved";
  return line + "; from the " + display_name(comparison.source) + " report\n";
}

std::string exported_line(const ExportedReport& report, bool checked) {
  return std::string(checked ? "# wrote and checked " : "# wrote ") + std::to_string(report.rows) + " rows of the " +
         display_name(report.source) + " report to " + report.path + "\n";
}

std::string image_line(const WaveformImage& image) { return "# " + to_string(image) + "\n"; }

}  // namespace vantrel
