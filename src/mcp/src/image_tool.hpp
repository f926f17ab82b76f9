// The waveform image tool: a screenshot of the waveform area, optionally
// centred on a frame found by a walk given as JSON steps, with the view put
// back afterwards. The steps are the walk's JSON form, times written as text,
// turned into the core's steps with the core's errors, as the command line's
// --find text is.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec.hpp"
#include "condition.hpp"
#include "error.hpp"
#include "image_records.hpp"
#include "step.hpp"
#include "tool_handler.hpp"

namespace vantrel {

class WaveformImageRequest;

enum class StepDirection { After, Before };

struct EdgeStep {
  std::string label;
  std::optional<std::string> channel;
  Slope slope = Slope::Either;
  std::uint32_t nth = 1;
  StepDirection direction = StepDirection::After;
};

/// A number (sent as hex) or a text (sent as written); a JSON integer is a number.
struct ValueParam {
  std::variant<std::uint64_t, std::string> kind;
};

struct ValueStep {
  std::string label;
  ValueParam equals;
  std::uint32_t nth = 1;
  StepDirection direction = StepDirection::After;
};

/// The comparison is the alternative (in the order of WidthParam's tags), the
/// text its time.
struct WidthParam {
  std::variant<std::string, std::string, std::string, std::string, std::string> kind;
};

struct PulseStep {
  std::string label;
  PulseLevel level = PulseLevel::Either;
  WidthParam width;
  std::uint32_t nth = 1;
  StepDirection direction = StepDirection::After;
};

/// A time to move by, or one of the three searches.
struct FindStep {
  std::variant<std::string, EdgeStep, ValueStep, PulseStep> kind;
};

struct ExportWaveformImageParams {
  std::string path;
  std::vector<FindStep> find;
  std::optional<std::string> time_per_div;
  bool restore_view = true;
  bool include_image = true;
};

template <>
struct EnumInfo<Slope> {
  static constexpr std::string_view name = "SlopeParam";
  static constexpr std::string_view description = "";
  static constexpr std::array values = {std::pair{"rising", Slope::Rising}, std::pair{"falling", Slope::Falling},
                                        std::pair{"either", Slope::Either}};
};

template <>
struct EnumInfo<PulseLevel> {
  static constexpr std::string_view name = "LevelParam";
  static constexpr std::string_view description = "";
  static constexpr std::array values = {std::pair{"high", PulseLevel::High}, std::pair{"low", PulseLevel::Low},
                                        std::pair{"either", PulseLevel::Either}};
};

template <>
struct EnumInfo<StepDirection> {
  static constexpr std::string_view name = "DirectionParam";
  static constexpr std::string_view description = "";
  static constexpr std::array values = {std::pair{"after", StepDirection::After},
                                        std::pair{"before", StepDirection::Before}};
};

template <>
struct RecordInfo<EdgeStep> {
  static constexpr std::string_view name = "EdgeStep";
  static constexpr std::string_view description = "The nth edge on one entry of the application's channel list.";
  static constexpr bool strict = true;
  static constexpr auto fields = std::tuple{
      field("label", &EdgeStep::label,
            "The label, exactly as the application shows it, case included. Leave\n"
            "`channel` out to give the full channel-list name here instead: a bus\n"
            "member is `<bus label>(<physical channel>)`, such as `BUS_QSPI(0)`."),
      field("channel", &EdgeStep::channel,
            "The channel within the label: `label: \"CLK\", channel: \"0\"` is\n`CLK(0)`.", Presence::Defaulted),
      field("slope", &EdgeStep::slope),
      field<CountFrom1Codec>("nth", &EdgeStep::nth, {}, Presence::Defaulted),
      field("direction", &EdgeStep::direction, {}, Presence::Omittable),
  };
};

template <>
struct VariantInfo<ValueParam> {
  static constexpr std::string_view name = "ValueParam";
  static constexpr auto member = &ValueParam::kind;
};

template <>
struct RecordInfo<ValueStep> {
  static constexpr std::string_view name = "ValueStep";
  static constexpr std::string_view description = "The nth place where a label changes to a value.";
  static constexpr bool strict = true;
  static constexpr auto fields = std::tuple{
      field("label", &ValueStep::label),
      field("equals", &ValueStep::equals,
            "A number is sent as hex (`80` becomes `50h`); a string is sent as\n"
            "written, for any notation the application accepts."),
      field<CountFrom1Codec>("nth", &ValueStep::nth, {}, Presence::Defaulted),
      field("direction", &ValueStep::direction, {}, Presence::Omittable),
  };
};

template <>
struct VariantInfo<WidthParam> {
  static constexpr std::string_view name = "WidthParam";
  static constexpr std::string_view description = "How the pulse width compares, with a time such as `2us`.";
  static constexpr auto member = &WidthParam::kind;
  // The names WidthCondition::named takes.
  static constexpr std::array tags = {VariantTag{"longer_than"}, VariantTag{"shorter_than"}, VariantTag{"at_least"},
                                      VariantTag{"at_most"}, VariantTag{"exactly"}};
};

template <>
struct RecordInfo<PulseStep> {
  static constexpr std::string_view name = "PulseStep";
  static constexpr std::string_view description = "The nth pulse on a label whose width meets a condition.";
  static constexpr bool strict = true;
  static constexpr auto fields = std::tuple{
      field("label", &PulseStep::label),
      field("level", &PulseStep::level),
      field("width", &PulseStep::width),
      field<CountFrom1Codec>("nth", &PulseStep::nth, {}, Presence::Defaulted),
      field("direction", &PulseStep::direction, {}, Presence::Omittable),
  };
};

template <>
struct VariantInfo<FindStep> {
  static constexpr std::string_view name = "FindStep";
  static constexpr std::string_view description = "One leg of the walk.";
  static constexpr auto member = &FindStep::kind;
  static constexpr std::array tags = {
      VariantTag{"time", "Move by a time, such as `1.2ms`; a leading `-` moves back."},
      VariantTag{"edge"}, VariantTag{"value"}, VariantTag{"pulse"}};
};

template <>
struct RecordInfo<ExportWaveformImageParams> {
  static constexpr std::string_view name = "ExportWaveformImageParams";
  static constexpr auto fields = std::tuple{
      field("path", &ExportWaveformImageParams::path,
            "File to write, on the application's own filesystem. The extension\n"
            "chooses the format, so name one: `D:/shots/run1.png`."),
      field("find", &ExportWaveformImageParams::find,
            "Where to centre the shot, walked from the start of the capture one\n"
            "step at a time. Empty shoots the view as it is. At most 8 steps, and\n"
            "the first cannot go `before`.",
            Presence::Omittable),
      field("time_per_div", &ExportWaveformImageParams::time_per_div,
            "Horizontal scale, such as `1us`. Rounded up to the next 1-2-5 step,\n"
            "which is what the result reports. Omit to keep the current scale.",
            Presence::Defaulted),
      field("restore_view", &ExportWaveformImageParams::restore_view,
            "Put the view back as it was after the shot. False leaves it on the\nframe that was shot.",
            Presence::Defaulted),
      field("include_image", &ExportWaveformImageParams::include_image,
            "Also return the picture itself, when this server can read the file\n"
            "(a PNG or JPEG of at most 2 MiB on its own host). False returns the\n"
            "path only.",
            Presence::Defaulted),
  };
};

/// The walk step of one JSON step. Fails with the time parser's error for a
/// time that does not parse; everything else is checked by the plan.
std::expected<Step, Error> step_of(FindStep step);

/// The checked request: the steps converted in order (the first failure
/// ends it), then the time per division, then WaveformImageRequest::create.
/// Sends nothing.
std::expected<WaveformImageRequest, Error> image_request_of(ExportWaveformImageParams params);

namespace tools {

/// Converts and checks the request before the engine is touched; the export
/// itself is one job under the engine lock, so nothing comes between the
/// view's store and its put-back.
std::expected<WaveformImageResult, ToolFailure> export_waveform_image(ExportWaveformImageParams params,
                                                                      ToolCall& call);

}  // namespace tools

}  // namespace vantrel
