// The waveform view of a logic-analyzer page and its search cursor: the view and cursor commands
// of the command language, run against one capture's traces.
#pragma once

#include "capture.hpp"
#include "status_codes.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zelkor_sim {

/// The visible window: ten divisions of `scale` centred on `centre`.
struct View {
  Picoseconds scale = 1;
  Picoseconds centre = 0;
  friend bool operator==(const View&, const View&) = default;
};

enum class Slope { Rising, Falling, Either };
enum class PulseLevel { High, Low, Either };
enum class WidthCondition { LongerThan, ShorterThan, AtLeast, AtMost, Exactly };

struct TimeSearch {
  Picoseconds by = 0;
  friend bool operator==(const TimeSearch&, const TimeSearch&) = default;
};
struct EdgeSearch {
  std::size_t signal = 0;
  std::uint32_t count = 1;
  Slope slope = Slope::Rising;
  friend bool operator==(const EdgeSearch&, const EdgeSearch&) = default;
};
struct ValueSearch {
  std::size_t bus = 0;
  std::variant<std::string, std::uint64_t> equals;
  friend bool operator==(const ValueSearch&, const ValueSearch&) = default;
};
struct PulseSearch {
  std::size_t signal = 0;
  PulseLevel level = PulseLevel::High;
  WidthCondition condition = WidthCondition::LongerThan;
  Picoseconds width = 0;
  friend bool operator==(const PulseSearch&, const PulseSearch&) = default;
};
using SearchSetup = std::variant<std::monostate, TimeSearch, EdgeSearch, ValueSearch, PulseSearch>;

struct WaveformState {
  std::optional<View> view;  // absent until first changed: the whole capture
  std::optional<Picoseconds> stored_scale;
  std::optional<Picoseconds> stored_centre;
  std::optional<Picoseconds> cursor;  // CursorY; searches start at the capture start without it
  SearchSetup setup;
  friend bool operator==(const WaveformState&, const WaveformState&) = default;
};

/// The view a fresh page shows: the whole capture on the 1-2-5 ladder.
[[nodiscard]] View whole_capture(const Capture& capture);

/// The view in force: state.view, or the whole capture.
[[nodiscard]] View current_view(const WaveformState& state, const Capture& capture);

/// True for the commands handle_waveform_command answers: *LA:WAVEFORM:..., *LA:CURSOR:... and
/// *FILE:SAVEIMAGE (keywords in any case).
[[nodiscard]] bool is_waveform_command(std::string_view command);

/// Runs one waveform command and returns its status: 0, or the refusal (InputCommandFormatError
/// for a malformed command, InputParameterInvalid for a bad value, SelectChannelNameInvalid /
/// InputParameterInvalid / UnknownError for an unknown signal in an edge / value / pulse set-up,
/// CursorSearchFailed when a search finds nothing, FileAccessError when the image cannot be
/// written, LaSubWndInvalid on an exerciser capture, UnknownCommandError for any other keyword).
/// A refused command leaves the state as it was. An image's path is taken through `wine_prefix`
/// as host_path.hpp says.
[[nodiscard]] std::int32_t handle_waveform_command(WaveformState& state, const Capture& capture,
                                                   std::string_view command,
                                                   const std::optional<std::filesystem::path>& wine_prefix = std::nullopt);

}  // namespace zelkor_sim
