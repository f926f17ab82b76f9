// The parts of the record codecs that need no template.
#include "codec.hpp"

#include <algorithm>
#include <string>

#include "nearest_name.hpp"

namespace vantrel::codec_detail {
namespace {

/// A property's name as one step of a JSON pointer: "~" and "/" escaped.
std::string pointer_step(std::string_view name) {
  std::string step = "/";
  for (const char c : name) {
    if (c == '~') {
      step += "~0";
    } else if (c == '/') {
      step += "~1";
    } else {
      step += c;
    }
  }
  return step;
}

void prefix_ignored(const std::string& step, IgnoredProperties& ignored, std::size_t first) {
  for (std::size_t i = first; i < ignored.size(); ++i) ignored[i].object.insert(0, step);
}

}  // namespace

std::string found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      constexpr std::size_t shown = 64;
      if (text.size() <= shown) return "the string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return "a string of " + std::to_string(text.size()) + " bytes";
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "the number " + value.dump();
    case Json::value_t::array:
      return "an array";
    default:
      return "an object";
  }
}

ReadError mismatch(std::string_view expected, const Json& value) {
  return {{}, "expected " + std::string(expected) + ", found " + found(value), {}};
}

ReadError within_property(std::string_view name, ReadError inner) {
  std::string path(name);
  if (!inner.path.empty()) path += (inner.path.front() == '[' ? "" : ".") + inner.path;
  return {std::move(path), std::move(inner.problem), pointer_step(name) + inner.pointer};
}

ReadError within_item(std::size_t index, ReadError inner) {
  const std::string step = std::to_string(index);
  std::string path = "[" + step + "]";
  if (!inner.path.empty()) path += (inner.path.front() == '[' ? "" : ".") + inner.path;
  return {std::move(path), std::move(inner.problem), "/" + step + inner.pointer};
}

ReadError missing_property(std::string_view name) {
  return {{}, "missing property `" + std::string(name) + "`", pointer_step(name)};
}

void ignored_within_property(std::string_view name, IgnoredProperties& ignored, std::size_t first) {
  if (first < ignored.size()) prefix_ignored(pointer_step(name), ignored, first);
}

void ignored_within_item(std::size_t index, IgnoredProperties& ignored, std::size_t first) {
  if (first < ignored.size()) prefix_ignored("/" + std::to_string(index), ignored, first);
}

void note_unknown_properties(const Json& object, std::span<const std::string_view> names, IgnoredProperties& ignored) {
  for (const auto& [key, item] : object.items()) {
    if (std::find(names.begin(), names.end(), key) == names.end()) {
      ignored.push_back({{}, key, nearest_name(key, names)});
    }
  }
}

Json ref_to(std::string_view name) { return {{"$ref", "#/$defs/" + std::string(name)}}; }

std::string name_list(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", `" : "`") + std::string(names[i]) + "`";
  return out;
}

ReadError unknown_property(std::string_view key, std::span<const std::string_view> names) {
  return {{}, "unknown property `" + std::string(key) + "`; expected one of " + name_list(names), pointer_step(key)};
}

std::string alternatives(std::span<const std::string_view> texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += i + 1 == texts.size() ? " or " : ", ";
    out += texts[i];
  }
  return out;
}

Json or_null(Json schema) {
  if (auto type = schema.find("type"); type != schema.end() && type->is_string()) {
    *type = Json::array({*type, "null"});
    return schema;
  }
  return {{"anyOf", Json::array({std::move(schema), {{"type", "null"}}})}};
}

}  // namespace vantrel::codec_detail
