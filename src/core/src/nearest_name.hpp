// The known name a mistyped one most likely stands for, for every place that
// answers an unknown name: subcommands, options, columns, tool arguments.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vantrel {

/// The known name `typed` most likely stands for: the nearest by edits (a
/// letter added, dropped, changed, or two neighbours swapped), within two
/// edits or a third of the name, the first in `known` on a tie; else the one
/// name it begins, when it begins exactly one; else none.
std::optional<std::string_view> nearest_name(std::string_view typed, std::span<const std::string_view> known);

}  // namespace vantrel
