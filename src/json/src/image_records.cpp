// The waveform image record, built from the core's result.
#include "image_records.hpp"

#include <utility>

#include "time.hpp"
#include "waveform.hpp"

namespace vantrel {

WaveformImageResult waveform_image_result(const WaveformImage& image) {
  std::optional<std::string> time_per_div;
  if (image.time_per_div) time_per_div = to_string(*image.time_per_div);
  return WaveformImageResult{true, to_string(image), image.path, std::move(time_per_div),
                             std::string(to_string(image.view))};
}

}  // namespace vantrel
