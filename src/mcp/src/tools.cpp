// The table of every tool: what the client is told of each, and the handler
// that serves it (capture_tools.hpp, report_tools.hpp, image_tool.hpp).
#include "tools.hpp"

#include <algorithm>
#include <utility>

#include "capture_tools.hpp"
#include "image_tool.hpp"
#include "report_tools.hpp"
#include "tool.hpp"
#include "tool_handler.hpp"

namespace vantrel {
namespace {

constexpr Tool table[] = {
    {.name = "list_devices",
     .title = "List devices",
     .description = "The instrument this server is connected to. Always one entry: the client library binds a single "
                    "application instance.",
     .read_only = true,
     .idempotent = true,
     .handler = handler<tools::list_devices>},
    {.name = "open_capture",
     .title = "Open a capture file",
     .description = "Open a saved capture file in the application.",
     .unsafe_to_repeat = true,
     .handler = handler<tools::open_capture>},
    {.name = "close_capture",
     .title = "Close capture pages",
     .description = "Discard open pages. The application caps how many it holds, so open_capture fails until one is "
                    "closed. This throws away the pages it closes.",
     .destructive = true,
     .unsafe_to_repeat = true,
     .handler = handler<tools::close_capture>},
    {.name = "start_capture",
     .title = "Start a capture",
     .description = "Begin a capture using the settings the application already holds. Nothing is configured here: "
                    "load a capture file that carries the settings first. Returns as soon as the capture starts, so "
                    "poll capture_status for the rest.",
     .unsafe_to_repeat = true,
     .handler = handler<tools::start_capture>},
    {.name = "stop_capture",
     .title = "Stop the capture",
     .description = "End the capture in progress. The application then analyses what it caught, which "
                    "query_transactions can read once capture_status reports ready.",
     .unsafe_to_repeat = true,
     .handler = handler<tools::stop_capture>},
    {.name = "capture_status",
     .title = "Capture status",
     .description = "Where the capture has got to: the phase, whether the application is ready for another command, "
                    "whether the trigger has fired, and how far through it is.",
     .read_only = true,
     .idempotent = true,
     .handler = handler<tools::capture_status>},
    {.name = "wait_for_capture",
     .title = "Wait for the capture",
     .description = "Block until the application goes idle, or until the timeout. Use this between stop_capture and "
                    "reading or exporting a report: the analysis that follows a capture takes time, and a report read "
                    "during it is incomplete. A wait that runs out is not an error -- check `settled` and `state`, "
                    "then wait again if it is still working.",
     .read_only = true,
     .idempotent = true,
     .handler = handler<tools::wait_for_capture>},
    {.name = "export_report",
     .title = "Export the report",
     .description = "Write the whole open report to a file on the application's host, as CSV or text. Use this for a "
                    "log someone keeps; use query_transactions to read rows back here. The whole report only: the "
                    "application drops the end of a row range, so a partial export cannot be trusted. Returns once "
                    "the command is accepted; the write may still be running, so call wait_for_capture if you need "
                    "the file to exist before going on.",
     .idempotent = true,
     .handler = handler<tools::export_report>},
    {.name = "query_transactions",
     .title = "Query transactions",
     .description = "A page of decoded transactions from the open capture, with column headers. Reads the Exerciser "
                    "or Logic Analyzer report, detecting which page is open unless told. Filters are ANDed, one per "
                    "column, each a case-insensitive substring, and are matched against the whole report rather than "
                    "one page, so `offset` counts matches and `total_matched` says how many there are. Page size is "
                    "capped by the server.",
     .read_only = true,
     .idempotent = true,
     .handler = handler<tools::query_transactions>},
    {.name = "summarize_transactions",
     .title = "Summarize transactions",
     .description = "Counts over every row of the open report that the filters keep, from one read of the whole "
                    "report: how many matched, the first and last timestamp among them, and for each `group_by` "
                    "column its most frequent values with their counts. Use it to see what a capture holds before "
                    "paging through it with query_transactions; the same filters and source apply.",
     .read_only = true,
     .idempotent = true,
     .handler = handler<tools::summarize_transactions>},
    {.name = "measure_intervals",
     .title = "Measure intervals",
     .description = "The lengths of time between rows of the open report, over the whole report in one read: from "
                    "each row that `from` selects to the first row after it that `to` selects (request to response, "
                    "start to stop), or without `to` from one `from` row to the next (frame to frame). Gives exact "
                    "figures in integer picoseconds (min, max, mean, stddev, p50, p90, p99 and a histogram) and the "
                    "two rows of the shortest and of the longest interval, with their offsets and timestamps, to page "
                    "or screenshot there. Use it rather than working times out from pages of query_transactions; "
                    "source and limits are as there.",
     .read_only = true,
     .idempotent = true,
     .handler = handler<tools::measure_intervals>},
    {.name = "compare_with_baseline",
     .title = "Compare with a baseline",
     .description = "The open report compared with a report exported earlier to a file on this server's host (by "
                    "export_report, as CSV or text), both read whole in one pass: the rows and annotation rows of "
                    "each, for each `group_by` column the values whose counts moved (the largest change first), the "
                    "first row where the two differ with the timestamp column left out, and a `verdict`, `same` or "
                    "`changed`, by `max_change_percent`. Use it to tell whether a capture still behaves as a known "
                    "good one did; `filters` and `transactions_only` apply to both reports.",
     .read_only = true,
     .handler = handler<tools::compare_with_baseline>},
    {.name = "export_waveform_image",
     .title = "Export a waveform image",
     .description = "Screenshot the waveform area to an image file on the application's host. Give a file path whose "
                    "extension chooses the format, such as .png, not a directory. To shoot a particular frame in one "
                    "call, pass `find` -- steps walked from the start of the capture, each a time, an edge, a value "
                    "change or a pulse width -- and optionally `time_per_div`; the view is centred on where the walk "
                    "ends and put back afterwards unless `restore_view` is false. Errors with `view_restored: true` "
                    "left the view as it was.",
     .idempotent = true,
     .handler = handler<tools::export_waveform_image>},
};

static_assert(std::ranges::all_of(table, hints_agree),
              "a read-only tool is neither destructive nor unsafe to repeat, an idempotent one is safe to repeat, "
              "and one that changes the application is idempotent or unsafe to repeat");

/// The tool as the server lists and calls it.
ToolEntry entry(const Tool& tool) {
  // No tool reaches past the one application, so none is open-world.
  const Json annotations = {{"readOnlyHint", tool.read_only},
                            {"destructiveHint", tool.destructive},
                            {"idempotentHint", tool.idempotent},
                            {"openWorldHint", false}};
  Json listing = {{"name", tool.name},
                  {"title", tool.title},
                  {"description", tool.description},
                  {"annotations", annotations},
                  {"inputSchema", tool.handler.input_schema()},
                  {"outputSchema", tool.handler.output_schema()}};
  return {tool.name, std::move(listing),
          [call = tool.handler.call, unsafe_to_repeat = tool.unsafe_to_repeat](
              const Json& arguments, ToolCall& context) { return call(arguments, context, unsafe_to_repeat); }};
}

}  // namespace

std::vector<ToolEntry> all_tools() {
  std::vector<ToolEntry> tools;
  for (const Tool& tool : table) tools.push_back(entry(tool));
  return tools;
}

}  // namespace vantrel
