// The image subcommand: `export-image PATH [--find STEP]... [--per-div TIME]
// [--stay]` screenshots the waveform area, optionally centred on a frame
// found by a walk of cursor searches.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absolute_path.hpp"
#include "cli_adapter.hpp"
#include "declarer.hpp"
#include "json_output.hpp"
#include "output.hpp"
#include "step.hpp"
#include "subcommand.hpp"
#include "time.hpp"
#include "waveform.hpp"

namespace vantrel {
namespace {

struct ExportImageOptions {
  std::string path;
  std::vector<Step> steps;
  std::optional<TimePerDiv> per_div;
  bool stay = false;
};

/// Hands the value a core parser read from an option's text to `keep`, or
/// gives the parser's refusal.
template <typename T, typename Keep>
std::optional<std::string> kept_or_refused(std::expected<T, Error> parsed, Keep&& keep) {
  if (!parsed) return parsed.error().message();
  keep(std::move(*parsed));
  return std::nullopt;
}

}  // namespace

void declare_export_image(Declarer& command) {
  auto options = std::make_shared<ExportImageOptions>();
  // --find and --per-div are parsed with the command line, so a bad step is
  // a usage error and nothing is loaded.
  command.argument("PATH", options->path, "File to write; the extension chooses the format, e.g. shot.png");
  command.parsed(
      "--find", "STEP",
      "One step of the walk from the capture start, repeatable: time:<[+|-]t>, "
      "edge:<signal>:<rising|falling|either>[:<nth>][:before], the signal being its channel-list name such as "
      "CLK(0) or BUS_QSPI(0), value:<label>=<value>[:<nth>][:before], "
      "pulse:<label>:<high|low|either>:<longer_than|shorter_than|at_least|at_most|exactly>:<t>[:<nth>][:before]",
      [options](const std::string& text) {
        return kept_or_refused(parse_step(text), [&](Step step) { options->steps.push_back(std::move(step)); });
      },
      Repeats::Yes);
  command.parsed(
      "--per-div", "TIME", "Horizontal scale such as 1us, rounded up to the next 1-2-5 step",
      [options](const std::string& text) {
        return kept_or_refused(parse_time_per_div(text), [&](TimePerDiv per_div) { options->per_div = per_div; });
      },
      Repeats::No);
  command.flag("--stay", options->stay, "Leave the view on the frame that was shot instead of putting it back");
  command.run([options](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, RunFailure> {
    const std::string sent = absolute_path(options->path);
    auto request = WaveformImageRequest::create(sent, std::move(options->steps), options->per_div, options->stay);
    if (!request) return std::unexpected(std::move(request.error()));
    auto image = adapter.export_waveform_image(*request);
    if (!image) return std::unexpected(RunFailure{std::move(image.error()), SentPath{sent, PathUse::Written}});
    return Outcome{"", image_line(*image), export_image_json(*image)};
  });
}

}  // namespace vantrel
