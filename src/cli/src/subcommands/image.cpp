// The image subcommand: `export-image PATH [--find STEP]... [--per-div TIME]
// [--stay]` screenshots the waveform area, optionally centred on a frame
// found by a walk of cursor searches.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absolute_path.hpp"
#include "codec.hpp"
#include "output.hpp"
#include "image_records.hpp"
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

/// The value a core parser read from an option, or the parser's refusal as
/// a usage error of that option.
template <typename T>
T parsed_or_refused(std::expected<T, Error> parsed, const std::string& option) {
  if (!parsed) throw CLI::ValidationError(option, parsed.error().message());
  return std::move(*parsed);
}

}  // namespace

void declare_export_image(CLI::App& command, Invocation& invocation) {
  auto options = std::make_shared<ExportImageOptions>();
  // --find and --per-div are parsed with the command line, so a bad step is
  // a usage error and nothing is loaded.
  command.add_option("PATH", options->path, "File to write; the extension chooses the format, e.g. shot.png")
      ->required();
  command
      .add_option_function<std::vector<std::string>>(
          "--find",
          [options](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
              options->steps.push_back(parsed_or_refused(parse_step(text), "--find"));
            }
          },
          "One step of the walk from the capture start, repeatable: time:<[+|-]t>, "
          "edge:<signal>:<rising|falling|either>[:<nth>][:before], the signal being its channel-list name such as "
          "CLK(0) or BUS_QSPI(0), value:<label>=<value>[:<nth>][:before], "
          "pulse:<label>:<high|low|either>:<longer_than|shorter_than|at_least|at_most|exactly>:<t>[:<nth>][:before]")
      ->type_name("STEP")
      ->allow_extra_args(false);
  command
      .add_option_function<std::string>(
          "--per-div",
          [options](const std::string& text) {
            options->per_div = parsed_or_refused(parse_time_per_div(text), "--per-div");
          },
          "Horizontal scale such as 1us, rounded up to the next 1-2-5 step")
      ->type_name("TIME");
  command.add_flag("--stay", options->stay, "Leave the view on the frame that was shot instead of putting it back");
  auto run = [options](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
    auto request =
        WaveformImageRequest::create(absolute_path(options->path), std::move(options->steps), options->per_div,
                                     options->stay);
    if (!request) return std::unexpected(std::move(request.error()));
    auto image = adapter.export_waveform_image(*request);
    if (!image) return std::unexpected(std::move(image.error()));
    return Outcome{"", image_line(*image), Codec<WaveformImageResult>::write(waveform_image_result(*image))};
  };
  run_when_parsed(command, invocation, std::move(run));
}

}  // namespace vantrel
