// The waveform image tool: the JSON steps are turned into walk steps and the
// request is checked before the engine is touched; the export itself is one
// job under the engine lock, so nothing comes between the view's store and
// its put-back.
#include "image_tool.hpp"

#include <string>
#include <utility>
#include <vector>

#include "image_content.hpp"
#include "platform_text.hpp"
#include "time.hpp"
#include "tool_call.hpp"
#include "waveform.hpp"

namespace vantrel {
namespace {

MatchValue match_value_of(ValueParam value) {
  if (auto* number = std::get_if<std::uint64_t>(&value.kind)) return MatchValue{MatchValue::Number{*number}};
  return MatchValue{MatchValue::Text{std::move(std::get<std::string>(value.kind))}};
}

std::expected<WidthCondition, Error> width_of(const WidthParam& width) {
  const std::string_view comparison = VariantInfo<WidthParam>::tags[width.kind.index()].name;
  auto time = parse_time(std::visit([](const std::string& text) -> std::string_view { return text; }, width.kind));
  if (!time) return std::unexpected(std::move(time.error()));
  return WidthCondition::named(comparison, *time);
}

struct StepOf {
  std::expected<Step, Error> operator()(std::string& time) const {
    auto offset = parse_time_offset(time);
    if (!offset) return std::unexpected(std::move(offset.error()));
    return Step{Step::Time{*offset}};
  }
  std::expected<Step, Error> operator()(EdgeStep& edge) const {
    return Step{Step::Edge{std::move(edge.label), std::move(edge.channel), edge.slope, edge.nth,
                           edge.direction == StepDirection::Before}};
  }
  std::expected<Step, Error> operator()(ValueStep& value) const {
    return Step{Step::Value{std::move(value.label), match_value_of(std::move(value.equals)), value.nth,
                            value.direction == StepDirection::Before}};
  }
  std::expected<Step, Error> operator()(PulseStep& pulse) const {
    auto width = width_of(pulse.width);
    if (!width) return std::unexpected(std::move(width.error()));
    return Step{Step::Pulse{std::move(pulse.label), pulse.level, *width, pulse.nth,
                            pulse.direction == StepDirection::Before}};
  }
};

}  // namespace

std::expected<Step, Error> step_of(FindStep step) { return std::visit(StepOf{}, step.kind); }

std::expected<WaveformImageRequest, Error> image_request_of(ExportWaveformImageParams params) {
  std::vector<Step> steps;
  steps.reserve(params.find.size());
  for (FindStep& find : params.find) {
    auto step = step_of(std::move(find));
    if (!step) return std::unexpected(std::move(step.error()));
    steps.push_back(std::move(*step));
  }
  std::optional<TimePerDiv> time_per_div;
  if (params.time_per_div) {
    auto parsed = parse_time_per_div(*params.time_per_div);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    time_per_div = *parsed;
  }
  return WaveformImageRequest::create(std::move(params.path), std::move(steps), time_per_div, !params.restore_view);
}

namespace tools {

std::expected<WaveformImageResult, ToolFailure> export_waveform_image(ExportWaveformImageParams params,
                                                                      ToolCall& call) {
  const bool include_image = params.include_image;
  SentPath sent{params.path, PathUse::Written};
  auto request = image_request_of(std::move(params));
  if (!request) return std::unexpected(std::move(request.error()));
  return with_path_sent(call.run([&](McpAdapter& adapter) { return adapter.export_waveform_image(*request); },
                  [&](WaveformImage image) {
                    // Read after the engine is free: the picture is this host's
                    // business, not the application's.
                    if (include_image) {
                      if (auto item = image_content(path_from_utf8(image.path))) call.attach(std::move(*item));
                    }
                    return waveform_image_result(std::move(image));
                  }),
                        std::move(sent));
}

}  // namespace tools
}  // namespace vantrel
