// The sentences on ignored arguments.
#include "ignored_arguments.hpp"

#include "json_value.hpp"

namespace vantrel {
namespace {

/// A name as a JSON string, quotes and escapes included: it is the client's own text.
std::string json_quoted(std::string_view name) { return compact(Json(std::string(name))); }

}  // namespace

std::string ignored_argument_note(std::string_view tool, const IgnoredProperty& property) {
  const std::string owner(tool);
  std::string note =
      property.object.empty()
          ? "the argument " + json_quoted(property.name) + " is not one of " + owner + "'s and was ignored"
          : "the property " + json_quoted(property.name) + " in " + property.object + " is not one of " + owner +
                "'s there and was ignored";
  if (property.nearest) note += "; did you mean " + json_quoted(*property.nearest) + "?";
  return note;
}

}  // namespace vantrel
