// The report subcommands: `transactions` prints a page of the open report as
// TSV, `summarize` the counts over all of it, `intervals` the times between
// its rows, `compare BASELINE` how it differs from a report exported earlier,
// `export-report PATH` has the application write the whole report (and with
// --wait checks the file).
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absolute_path.hpp"
#include "codec.hpp"
#include "filter_text.hpp"
#include "output.hpp"
#include "report_export.hpp"
#include "report_records.hpp"
#include "subcommand.hpp"
#include "transaction_intervals.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"

namespace vantrel {
namespace {

// The values of --source, in the order the help lists them.
struct SourceArg {
  const char* value;
  const char* help;
  ReportSource source;
};
constexpr SourceArg source_args[] = {
    {"exerciser", "`*PX:REPORT:*`", ReportSource::Exerciser},
    {"la", "`*LA:DECODEREPORT:*`", ReportSource::LogicAnalyzer},
};

/// Adds --source (exerciser or la) to `command`; `source` gets the report it
/// names.
void add_source_option(CLI::App& command, std::optional<ReportSource>& source, const std::string& help) {
  std::string values = "{";
  for (const SourceArg& arg : source_args) {
    values += std::string(values.size() > 1 ? ", " : "") + arg.value + ": " + arg.help;
  }
  values += "}";
  command
      .add_option_function<std::string>(
          "--source",
          [&source](const std::string& text) {
            for (const SourceArg& arg : source_args) {
              if (text == arg.value) source = arg.source;
            }
          },
          help)
      ->type_name("SOURCE")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            for (const SourceArg& arg : source_args) {
              if (text == arg.value) return "";
            }
            return text + " not in {exerciser,la}";
          },
          values));
}

/// A wait for an export file followed on the status line.
FileWatch shown_on(StatusLine& status) {
  return FileWatch{[&status](const ExportLook& look) { status.show(export_wait_text(look)); }, {}};
}

struct TransactionsOptions {
  TransactionQuery query;
  std::vector<std::string> filter_texts;
};

struct SummarizeOptions {
  SummaryRequest request;
  std::vector<std::string> filter_texts;
};

struct IntervalsOptions {
  IntervalRequest request;
  std::vector<std::string> from_texts;
  std::vector<std::string> to_texts;
};

struct CompareOptions {
  CompareRequest request;
  std::vector<std::string> filter_texts;
  std::vector<std::string> ignore;
  bool all_columns = false;
};

std::vector<ColumnFilter> filters_of(const std::vector<std::string>& texts) {
  std::vector<ColumnFilter> filters;
  for (const std::string& text : texts) filters.push_back(parse_filter(text));
  return filters;
}

struct ExportReportOptions {
  ExportRequest request;
  bool no_timestamp = false;
  bool seconds = false;
  bool no_header = false;
  bool wait = false;
};

}  // namespace

void declare_transactions(CLI::App& command, Invocation& invocation) {
  auto options = std::make_shared<TransactionsOptions>();
  TransactionQuery& query = options->query;
  command.add_option("--offset", query.offset, "First row to print, counting from zero")
      ->type_name("OFFSET")
      ->check(whole_number("a whole number"))
      ->default_str("0");
  command.add_option("--limit", query.limit, "Rows to print. Capped by the adapter; 0 means the maximum")
      ->type_name("LIMIT")
      ->check(whole_number("a whole number"))
      ->default_str("0");
  command
      .add_option("--filter", options->filter_texts,
                  "Keep rows where a column contains text, as Column=text. Repeat to require several at once; "
                  "omit Column= to search every field")
      ->type_name("COLUMN=TEXT")
      ->allow_extra_args(false);
  command.add_flag("--transactions-only", query.transactions_only, "Drop annotation rows such as `** Capture Stopped`");
  add_source_option(command, query.source, "Which report to read. Omitted, the open page is detected");
  auto run = [options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    options->query.filters = filters_of(options->filter_texts);
    status.show("# waiting for the application's export of the report");
    auto page = adapter.query_transactions(options->query, shown_on(status));
    if (!page) return std::unexpected(std::move(page.error()));
    std::string text = transactions_text(*page);
    std::string summary = page_summary_line(*page);
    return Outcome{std::move(text), std::move(summary),
                   Codec<TransactionsResult>::write(transactions_result(std::move(*page)))};
  };
  run_when_parsed(command, invocation, std::move(run));
}

void declare_summarize(CLI::App& command, Invocation& invocation) {
  auto options = std::make_shared<SummarizeOptions>();
  SummaryRequest& request = options->request;
  command
      .add_option("--by", request.group_by,
                  "A column whose most frequent values are counted. Repeat for up to " +
                      std::to_string(max_group_columns) + " columns")
      ->type_name("COLUMN")
      ->allow_extra_args(false);
  command.add_option("--top", request.top, "How many values of each column to name, 1 to " + std::to_string(max_top_values))
      ->type_name("N")
      ->check(whole_number("a whole number"))
      ->default_str(std::to_string(default_top_values));
  command
      .add_option("--filter", options->filter_texts,
                  "Count only rows where a column contains text, as Column=text. Repeat to require several at "
                  "once; omit Column= to search every field")
      ->type_name("COLUMN=TEXT")
      ->allow_extra_args(false);
  command.add_flag("--transactions-only", request.transactions_only, "Leave annotation rows out of the counts");
  add_source_option(command, request.source, "Which report to read. Omitted, the open page is detected");
  auto run = [options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    options->request.filters = filters_of(options->filter_texts);
    status.show("# waiting for the application's export of the report");
    auto summary = adapter.summarize_transactions(options->request, shown_on(status));
    if (!summary) return std::unexpected(std::move(summary.error()));
    std::string text = summary_text(*summary);
    std::string line = summary_line(*summary);
    return Outcome{std::move(text), std::move(line), Codec<SummaryResult>::write(summary_result(std::move(*summary)))};
  };
  run_when_parsed(command, invocation, std::move(run));
}

void declare_intervals(CLI::App& command, Invocation& invocation) {
  auto options = std::make_shared<IntervalsOptions>();
  command
      .add_option("--from", options->from_texts,
                  "Start an interval at rows where a column contains text, as Column=text. Repeat to require "
                  "several at once; omit to start one at every row")
      ->type_name("COLUMN=TEXT")
      ->allow_extra_args(false);
  command
      .add_option("--to", options->to_texts,
                  "End it at the first later row where a column contains text, before the next --from row; "
                  "repeatable as --from. Omitted, intervals run from one --from row to the next")
      ->type_name("COLUMN=TEXT")
      ->allow_extra_args(false);
  command.add_option("--bins", options->request.bins, "Bins of the histogram, 1 to " + std::to_string(max_bins))
      ->type_name("N")
      ->check(whole_number("a whole number"))
      ->default_str(std::to_string(default_bins));
  command.add_flag("--transactions-only", options->request.transactions_only,
                   "Leave annotation rows out; they have no timestamp, so selected they count as unreadable");
  add_source_option(command, options->request.source, "Which report to read. Omitted, the open page is detected");
  auto run = [options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    options->request.from = filters_of(options->from_texts);
    if (!options->to_texts.empty()) options->request.to = filters_of(options->to_texts);
    status.show("# waiting for the application's export of the report");
    auto intervals = adapter.measure_intervals(options->request, shown_on(status));
    if (!intervals) return std::unexpected(std::move(intervals.error()));
    std::string text = intervals_text(*intervals);
    std::string line = intervals_line(*intervals);
    return Outcome{std::move(text), std::move(line),
                   Codec<IntervalsResult>::write(intervals_result(std::move(*intervals)))};
  };
  run_when_parsed(command, invocation, std::move(run));
}

void declare_compare(CLI::App& command, Invocation& invocation) {
  auto options = std::make_shared<CompareOptions>();
  CompareRequest& request = options->request;
  command
      .add_option("BASELINE", request.baseline,
                  "A report file exported earlier on this host (export-report): CSV when it ends in .csv, text "
                  "otherwise")
      ->required();
  command
      .add_option("--by", request.group_by,
                  "A column whose values' counts are compared. Repeat for up to " + std::to_string(max_group_columns) +
                      " columns")
      ->type_name("COLUMN")
      ->allow_extra_args(false);
  command
      .add_option("--top", request.top,
                  "How many changed values of each column to name, 1 to " + std::to_string(max_top_values))
      ->type_name("N")
      ->check(whole_number("a whole number"))
      ->default_str(std::to_string(default_top_values));
  auto* ignore = command
                     .add_option("--ignore", options->ignore,
                                 "A column left out when rows are compared; repeatable. Omitted, the timestamp column")
                     ->type_name("COLUMN")
                     ->allow_extra_args(false);
  command.add_flag("--all-columns", options->all_columns, "Compare rows in every column, the timestamps too")
      ->excludes(ignore);
  command
      .add_option("--max-change", request.max_change_percent,
                  "The most a count may move, in percent, with the report still the same; 0: any difference in "
                  "counts or rows is a change")
      ->type_name("PERCENT")
      ->check(CLI::NonNegativeNumber)
      ->default_str("0");
  command
      .add_option("--filter", options->filter_texts,
                  "Compare only rows where a column contains text, as Column=text, in both reports. Repeat to "
                  "require several at once; omit Column= to search every field")
      ->type_name("COLUMN=TEXT")
      ->allow_extra_args(false);
  command.add_flag("--transactions-only", request.transactions_only, "Leave annotation rows out of both reports");
  add_source_option(command, request.source, "Which report to read. Omitted, the open page is detected");
  auto run = [options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    options->request.filters = filters_of(options->filter_texts);
    if (options->all_columns) options->request.ignore = std::vector<std::string>{};
    if (!options->ignore.empty()) options->request.ignore = options->ignore;
    status.show("# waiting for the application's export of the report");
    auto comparison = adapter.compare_with_baseline(options->request, shown_on(status));
    if (!comparison) return std::unexpected(std::move(comparison.error()));
    const int exit_status = comparison->verdict == Verdict::Changed ? changed_status : 0;
    std::string text = comparison_text(*comparison);
    std::string line = comparison_line(*comparison);
    return Outcome{std::move(text), std::move(line),
                   Codec<CompareResult>::write(compare_result(std::move(*comparison))), exit_status};
  };
  run_when_parsed(command, invocation, std::move(run));
}

void declare_export_report(CLI::App& command, Invocation& invocation) {
  auto options = std::make_shared<ExportReportOptions>();
  command.add_option("PATH", options->request.path, "File to write; .csv gives CSV, anything else text")->required();
  add_source_option(command, options->request.source, "Which report to write. Omitted, the open page is detected");
  command.add_flag("--no-timestamp", options->no_timestamp, "Drop the timestamp column");
  command.add_flag("--seconds", options->seconds,
                   "Write timestamps in seconds. Ignored when the report shows absolute capture dates "
                   "rather than time from the trigger");
  command.add_flag("--no-header", options->no_header, "Drop the header row");
  command.add_flag("--wait", options->wait,
                   "Wait until the application has written PATH and check that it holds every row, as "
                   "`transactions` waits for its export; fail when it stays short or never finishes. CSV only; a "
                   "file already at PATH is removed first");
  auto run = [options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    options->request.path = absolute_path(options->request.path);
    options->request.layout = ReportLayout{!options->no_timestamp, options->seconds, !options->no_header};
    status.show("# waiting for the application to accept the export");
    auto exported = options->wait ? adapter.export_and_check_report(options->request, shown_on(status))
                                  : adapter.export_report(options->request);
    if (!exported) return std::unexpected(std::move(exported.error()));
    std::string summary = exported_line(*exported, options->wait);
    return Outcome{"", std::move(summary),
                   Codec<ExportReportResult>::write(export_report_result(std::move(*exported)))};
  };
  run_when_parsed(command, invocation, std::move(run));
}

}  // namespace vantrel
