// The JSON record of the waveform image: what export_waveform_image returns,
// and what vantrel --json prints for export-image, built from the core's result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "codec.hpp"

namespace vantrel {

struct WaveformImage;

/// export_waveform_image.
struct WaveformImageResult {
  bool ok = true;
  std::string detail;
  std::string path;
  std::optional<std::string> time_per_div;
  std::string view;
};

template <>
struct RecordInfo<WaveformImageResult> {
  static constexpr std::string_view name = "WaveformImageResult";
  static constexpr auto fields = std::tuple{
      field("ok", &WaveformImageResult::ok),
      field("detail", &WaveformImageResult::detail, "One sentence saying what was shot and where the view was left."),
      field("path", &WaveformImageResult::path, "Where the image was written, on the application's host."),
      field("time_per_div", &WaveformImageResult::time_per_div, "The scale actually applied, after rounding to 1-2-5.",
            Presence::Omittable),
      field("view", &WaveformImageResult::view,
            "`untouched`, `restored`, or `moved` when the view was left on the shot."),
  };
};

WaveformImageResult waveform_image_result(const WaveformImage& image);

}  // namespace vantrel
