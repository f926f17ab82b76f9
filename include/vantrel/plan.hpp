// The search plan: a walk turned into the application commands that store
// the view, move the CursorY search cursor step by step, rescale, centre,
// save the image and put the view back; and the reading of a failed command
// as the search error the user can act on. Nothing is sent here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.hpp"
#include "status.hpp"
#include "step.hpp"
#include "time.hpp"

namespace vantrel {

/// What a command of the main sequence does.
struct Role {
  struct StoreView {
    friend bool operator==(const StoreView&, const StoreView&) = default;
  };
  struct Adjust {  // clearing the cursor, rescaling, centring
    friend bool operator==(const Adjust&, const Adjust&) = default;
  };
  struct SetUp {  // a search set-up of the step counted from 0
    std::uint64_t step;
    friend bool operator==(const SetUp&, const SetUp&) = default;
  };
  struct Search {  // a search start of the step counted from 0
    std::uint64_t step;
    friend bool operator==(const Search&, const Search&) = default;
  };
  struct SaveImage {
    friend bool operator==(const SaveImage&, const SaveImage&) = default;
  };
  std::variant<StoreView, Adjust, SetUp, Search, SaveImage> kind;
  friend bool operator==(const Role&, const Role&) = default;
};

/// What one step needs for its failures to be told apart.
struct StepInfo {
  std::string description;           // the walk up to and including this step
  std::optional<std::string> label;  // the unquoted signal name; absent for a time step
  Status status;                     // how the application refuses an unknown signal
  std::string_view rule;             // the naming rule shown then
  friend bool operator==(const StepInfo&, const StepInfo&) = default;
};

struct Plan {
  struct Command {
    Role role;
    std::string text;
    friend bool operator==(const Command&, const Command&) = default;
  };

  std::vector<Command> commands;           // the main sequence, in sending order
  std::vector<std::string> restore;        // what puts the view back, in sending order
  std::vector<StepInfo> steps;             // one per step, in walk order
  std::optional<std::string> description;  // the frame the walk ends on; absent without steps

  /// Checks the image path, then the walk (at most 8 steps and 256 search
  /// starts, then each step in order: label, channel, value, quoting, and a
  /// first step that cannot go before). Fails with the image path's command
  /// error, InvalidArgument ("find", "label", "channel", "equals") or
  /// UnquotableParameter.
  [[nodiscard]] static std::expected<Plan, Error> build(std::string_view image_path, std::vector<Step> steps,
                                                        std::optional<TimePerDiv> time_per_div);

  /// The error to report for a command of this plan that failed: a failed
  /// search start as TargetNotFound, a set-up refused for its signal as
  /// UnknownSignal, anything else unchanged.
  Error translate(const Role& role, Error error) const;
};

/// 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 112th.
std::string ordinal(std::uint64_t n);

}  // namespace vantrel
