// Waveform image export: screenshot the waveform area, optionally after
// walking the view to a frame and rescaling it, then put the view back
// unless asked not to. Whatever fails, the error says whether the view was
// left moved.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "plan.hpp"
#include "session.hpp"
#include "step.hpp"
#include "time.hpp"

namespace vantrel {

/// A checked request: it always holds a valid plan.
class WaveformImageRequest {
 public:
  /// Builds the plan for the path, the steps and the scale; sends nothing.
  /// Fails with Plan::build's errors.
  [[nodiscard]] static std::expected<WaveformImageRequest, Error> create(std::string path, std::vector<Step> steps,
                                                                         std::optional<TimePerDiv> time_per_div,
                                                                         bool stay);

  const std::optional<TimePerDiv>& time_per_div() const { return time_per_div_; }
  const std::string& path() const { return path_; }
  const Plan& plan() const { return plan_; }
  bool stay() const { return stay_; }  // leave the view on the shot frame

 private:
  WaveformImageRequest(std::optional<TimePerDiv> time_per_div, std::string path, Plan plan, bool stay)
      : time_per_div_(time_per_div), path_(std::move(path)), plan_(std::move(plan)), stay_(stay) {}

  std::optional<TimePerDiv> time_per_div_;
  std::string path_;
  Plan plan_;
  bool stay_;
};

/// What became of the view: nothing to put back, put back, or left on the frame.
enum class ViewState { Untouched, Restored, Moved };

/// "untouched", "restored", "moved".
std::string_view to_string(ViewState v);

struct WaveformImage {
  std::optional<TimePerDiv> time_per_div;
  std::string path;
  std::optional<std::string> description;
  ViewState view = ViewState::Untouched;
  friend bool operator==(const WaveformImage&, const WaveformImage&) = default;
};

/// The summary line, e.g. "wrote C:\shots\a.png centred on the 3rd rising
/// edge of CLK(0) at 1us/div, then put the view back".
std::string to_string(const WaveformImage& image);

/// Sends the plan's commands in order, then puts the view back unless the
/// request says to stay. A failure before the view was stored is returned as
/// Plan::translate reads it; after that, the view is put back and the same
/// error returned, or ViewLeftMoved when the put-back failed or a Timeout
/// means nothing more may be sent. A put-back that fails after the image was
/// written gives ViewLeftMoved with image_written set.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<WaveformImage, Error> export_waveform_image(Session<V, C>& session,
                                                                        const WaveformImageRequest& request) {
  const Plan& plan = request.plan();
  // The first failure of the put-back, if any.
  auto put_back = [&]() -> std::optional<Error> {
    for (const std::string& command : plan.restore) {
      if (auto sent = session.command(command); !sent) return std::move(sent.error());
    }
    return std::nullopt;
  };

  bool stored = false;
  for (const Plan::Command& command : plan.commands) {
    auto sent = session.command(command.text);
    if (sent) {
      if (std::holds_alternative<Role::StoreView>(command.role.kind)) stored = true;
      continue;
    }
    Error failure = plan.translate(command.role, std::move(sent.error()));
    if (!stored) return std::unexpected(std::move(failure));
    if (failure.is<Error::Timeout>()) return std::unexpected(Error::ViewLeftMoved(std::move(failure), false));
    if (put_back()) return std::unexpected(Error::ViewLeftMoved(std::move(failure), false));
    return std::unexpected(std::move(failure));
  }

  ViewState view = ViewState::Untouched;
  if (!plan.restore.empty()) {
    if (request.stay()) {
      view = ViewState::Moved;
    } else if (auto failure = put_back()) {
      return std::unexpected(Error::ViewLeftMoved(std::move(*failure), true));
    } else {
      view = ViewState::Restored;
    }
  }
  return WaveformImage{request.time_per_div(), request.path(), plan.description, view};
}

}  // namespace vantrel
