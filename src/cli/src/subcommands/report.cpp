// The report subcommands: `transactions` prints a page of the open report as
// TSV, `summarize` the counts over all of it, `intervals` the times between
// its rows, `compare BASELINE` how it differs from a report exported earlier,
// `export-report PATH` has the application write the whole report (and with
// --wait checks the file).
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absolute_path.hpp"
#include "baseline_comparison.hpp"
#include "cli_adapter.hpp"
#include "declarer.hpp"
#include "filter_text.hpp"
#include "json_output.hpp"
#include "output.hpp"
#include "report_export.hpp"
#include "subcommand.hpp"
#include "transaction_intervals.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"

namespace vantrel {
namespace {

// The values of --source, in the order the help lists them.
constexpr Choice source_choices[] = {
    {"exerciser", "`*PX:REPORT:*`"},
    {"la", "`*LA:DECODEREPORT:*`"},
};
constexpr ReportSource sources[] = {ReportSource::Exerciser, ReportSource::LogicAnalyzer};
static_assert(std::size(source_choices) == std::size(sources));

/// Adds --source (exerciser or la); `source` gets the report it names.
void add_source_option(Declarer& command, std::optional<ReportSource>& source, const std::string& help) {
  command.choice("--source", "SOURCE", help, source_choices, [&source](std::size_t index) { source = sources[index]; });
}

/// What the options of a subcommand that reads the report say, where the
/// subcommands say it differently.
struct ReadingHelp {
  const char* filter;
  const char* transactions_only;
};

/// An option of column filters as Column=text, repeatable; `filters` gets
/// each in turn.
void add_filter_option(Declarer& command, const std::string& name, std::vector<ColumnFilter>& filters,
                       const std::string& help) {
  command.parsed(
      name, "COLUMN=TEXT", help,
      [&filters](const std::string& text) -> std::optional<std::string> {
        filters.push_back(parse_filter(text));
        return std::nullopt;
      },
      Repeats::Yes);
}

/// --filter, --transactions-only and --source, the options of the
/// subcommands that read the report through filters, filling the request's
/// members.
void add_reading_options(Declarer& command, std::vector<ColumnFilter>& filters, bool& transactions_only,
                         std::optional<ReportSource>& source, const ReadingHelp& help) {
  add_filter_option(command, "--filter", filters, help.filter);
  command.flag("--transactions-only", transactions_only, help.transactions_only);
  add_source_option(command, source, "Which report to read. Omitted, the open page is detected");
}

// The options of the request parameters whose limits are checked as the
// command line is parsed.
constexpr Declarer::ParameterOption limited_options[] = {
    {"group_by", "--by"},
    {"top", "--top"},
    {"bins", "--bins"},
    {"max_change_percent", "--max-change"},
};

/// How the report subcommands follow the application's export on the status line.
FileWatch shown_on(StatusLine& status) {
  return FileWatch{[&status](const ExportLook& look) { status.show(export_wait_text(look)); }, {}};
}

struct IntervalsOptions {
  IntervalRequest request;
  std::vector<ColumnFilter> to;  // none given: the next --from row
};

struct CompareOptions {
  CompareRequest request;
  std::vector<std::string> ignore;
  bool all_columns = false;
};

struct ExportReportOptions {
  ExportRequest request;
  bool no_timestamp = false;
  bool seconds = false;
  bool no_header = false;
  bool wait = false;
};

}  // namespace

void declare_transactions(Declarer& command) {
  auto query = std::make_shared<TransactionQuery>();
  command.whole_number("--offset", query->offset, "OFFSET", "First row to print, counting from zero");
  command.whole_number("--limit", query->limit, "LIMIT", "Rows to print. Capped by the adapter; 0 means the maximum");
  add_reading_options(command, query->filters, query->transactions_only, query->source,
                      {"Keep rows where a column contains text, as Column=text. Repeat to require several at once; "
                       "omit Column= to search every field",
                       "Drop annotation rows such as `** Capture Stopped`"});
  command.run([query](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    status.show("# waiting for the application's export of the report");
    auto page = adapter.query_transactions(*query, shown_on(status));
    if (!page) return std::unexpected(std::move(page.error()));
    std::string text = transactions_text(*page);
    std::string summary = page_summary_line(*page);
    return Outcome{std::move(text), std::move(summary), transactions_json(std::move(*page))};
  });
}

void declare_summarize(Declarer& command) {
  auto request = std::make_shared<SummaryRequest>();
  command.list("--by", request->group_by, "COLUMN",
               "A column whose most frequent values are counted. Repeat for up to " +
                   std::to_string(max_group_columns) + " columns");
  command.whole_number("--top", request->top, "N",
                       "How many values of each column to name, 1 to " + std::to_string(max_top_values));
  add_reading_options(command, request->filters, request->transactions_only, request->source,
                      {"Count only rows where a column contains text, as Column=text. Repeat to require several at "
                       "once; omit Column= to search every field",
                       "Leave annotation rows out of the counts"});
  command.check([request] { return check_summary_request(*request); }, limited_options);
  command.run([request](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    status.show("# waiting for the application's export of the report");
    auto summary = adapter.summarize_transactions(*request, shown_on(status));
    if (!summary) return std::unexpected(std::move(summary.error()));
    std::string text = summary_text(*summary);
    std::string line = summary_line(*summary);
    return Outcome{std::move(text), std::move(line), summary_json(std::move(*summary))};
  });
}

void declare_intervals(Declarer& command) {
  auto options = std::make_shared<IntervalsOptions>();
  IntervalRequest& request = options->request;
  add_filter_option(command, "--from", request.from,
                    "Start an interval at rows where a column contains text, as Column=text. Repeat to require "
                    "several at once; omit to start one at every row");
  add_filter_option(command, "--to", options->to,
                    "End it at the first later row where a column contains text, before the next --from row; "
                    "repeatable as --from. Omitted, intervals run from one --from row to the next");
  command.whole_number("--bins", request.bins, "N", "Bins of the histogram, 1 to " + std::to_string(max_bins));
  command.flag("--transactions-only", request.transactions_only,
               "Leave annotation rows out; they have no timestamp, so selected they count as unreadable");
  add_source_option(command, request.source, "Which report to read. Omitted, the open page is detected");
  command.check([options] { return check_interval_request(options->request); }, limited_options);
  command.run([options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    if (!options->to.empty()) options->request.to = options->to;
    status.show("# waiting for the application's export of the report");
    auto intervals = adapter.measure_intervals(options->request, shown_on(status));
    if (!intervals) return std::unexpected(std::move(intervals.error()));
    std::string text = intervals_text(*intervals);
    std::string line = intervals_line(*intervals);
    return Outcome{std::move(text), std::move(line), intervals_json(std::move(*intervals))};
  });
}

void declare_compare(Declarer& command) {
  auto options = std::make_shared<CompareOptions>();
  CompareRequest& request = options->request;
  command.argument("BASELINE", request.baseline,
                   "A report file exported earlier on this host (export-report): CSV when it ends in .csv, text "
                   "otherwise");
  command.list("--by", request.group_by, "COLUMN",
               "A column whose values' counts are compared. Repeat for up to " + std::to_string(max_group_columns) +
                   " columns");
  command.whole_number("--top", request.top, "N",
                       "How many changed values of each column to name, 1 to " + std::to_string(max_top_values));
  command.list("--ignore", options->ignore, "COLUMN",
               "A column left out when rows are compared; repeatable. Omitted, the timestamp column");
  command.flag("--all-columns", options->all_columns, "Compare rows in every column, the timestamps too");
  command.excludes("--all-columns", "--ignore");
  command.percentage("--max-change", request.max_change_percent, "PERCENT",
                     "The most a count may move, in percent, with the report still the same; 0: any difference in "
                     "counts or rows is a change");
  add_reading_options(command, request.filters, request.transactions_only, request.source,
                      {"Compare only rows where a column contains text, as Column=text, in both reports. Repeat to "
                       "require several at once; omit Column= to search every field",
                       "Leave annotation rows out of both reports"});
  command.check([options] { return check_compare_request(options->request); }, limited_options);
  command.run([options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
    if (options->all_columns) options->request.ignore = std::vector<std::string>{};
    if (!options->ignore.empty()) options->request.ignore = options->ignore;
    status.show("# waiting for the application's export of the report");
    auto comparison = adapter.compare_with_baseline(options->request, shown_on(status));
    if (!comparison) return std::unexpected(std::move(comparison.error()));
    const int exit_status = comparison->verdict == Verdict::Changed ? changed_status : 0;
    std::string text = comparison_text(*comparison);
    std::string line = comparison_line(*comparison);
    return Outcome{std::move(text), std::move(line), compare_json(std::move(*comparison)), exit_status};
  });
}

void declare_export_report(Declarer& command) {
  auto options = std::make_shared<ExportReportOptions>();
  command.argument("PATH", options->request.path, "File to write; .csv gives CSV, anything else text");
  add_source_option(command, options->request.source, "Which report to write. Omitted, the open page is detected");
  command.flag("--no-timestamp", options->no_timestamp, "Drop the timestamp column");
  command.flag("--seconds", options->seconds,
               "Write timestamps in seconds. Ignored when the report shows absolute capture dates "
               "rather than time from the trigger");
  command.flag("--no-header", options->no_header, "Drop the header row");
  command.flag("--wait", options->wait,
               "Wait until the application has written PATH and check that it holds every row, as "
               "`transactions` waits for its export; fail when it stays short or never finishes. CSV only; a "
               "file already at PATH is removed first");
  command.run([options](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, RunFailure> {
    options->request.path = absolute_path(options->request.path);
    options->request.layout = ReportLayout{!options->no_timestamp, options->seconds, !options->no_header};
    status.show("# waiting for the application to accept the export");
    auto exported = options->wait ? adapter.export_and_check_report(options->request, shown_on(status))
                                  : adapter.export_report(options->request);
    if (!exported) {
      return std::unexpected(
          RunFailure{std::move(exported.error()), SentPath{options->request.path, PathUse::Written}});
    }
    std::string summary = exported_line(*exported, options->wait);
    return Outcome{"", std::move(summary), export_report_json(std::move(*exported))};
  });
}

}  // namespace vantrel
