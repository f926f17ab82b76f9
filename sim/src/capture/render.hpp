// The waveform area as an image: traces, bus values, the trigger, the search cursor, the time axis
// and the channel-list names, drawn with cairo.
#pragma once

#include "capture.hpp"
#include "waveform.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelkor_sim {

enum class ImageFormat { Png, Bmp };

/// The file bytes of the view drawn as an image: PNG, or an uncompressed 24-bit BMP. Fails with
/// cairo's reason when the image cannot be drawn, such as one too tall for the rows of its capture
/// (cairo's images are at most 32767 pixels high) or one there is no memory for.
[[nodiscard]] std::expected<std::vector<unsigned char>, std::string> render_waveform(
    const Capture& capture, const View& view, std::optional<Picoseconds> cursor, ImageFormat format);

/// Draws the view into the file: BMP when the extension is .bmp (any case), PNG otherwise.
/// Returns NoError, or FileAccessError when the image cannot be drawn or the path is not a
/// regular file or a new one (the file is then not touched), or when the file cannot be written
/// (a partly written one is removed).
[[nodiscard]] std::int32_t save_waveform_image(const Capture& capture, const View& view,
                                               std::optional<Picoseconds> cursor, const std::filesystem::path& path);

}  // namespace zelkor_sim
