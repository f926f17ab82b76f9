// The waveform area as an image: traces, bus values, the trigger, the search cursor, the time axis
// and the channel-list names, drawn with cairo.
#pragma once

#include "capture.hpp"
#include "waveform.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zelkor_sim {

enum class ImageFormat { Png, Bmp };

/// The file bytes of the view drawn as an image: PNG, or an uncompressed 24-bit BMP.
[[nodiscard]] std::vector<unsigned char> render_waveform(const Capture& capture, const View& view,
                                                         std::optional<Picoseconds> cursor, ImageFormat format);

/// Draws the view into the file: BMP when the extension is .bmp (any case), PNG otherwise.
/// Returns NoError, or FileAccessError when the file cannot be written (nothing is left behind
/// then but what the file system kept of a partial write).
[[nodiscard]] std::int32_t save_waveform_image(const Capture& capture, const View& view,
                                               std::optional<Picoseconds> cursor, const std::filesystem::path& path);

}  // namespace zelkor_sim
