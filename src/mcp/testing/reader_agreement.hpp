// Whether the JSON reader gives what nlohmann's parser gives: the same tree
// to the type of every number, or the same refusal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json_reader.hpp"
#include "json_value.hpp"

namespace vantrel {

/// Json's own == takes 1 and 1u, or 1 and 1.0, for equal, where a reader
/// must give the very type.
inline bool same_json_tree(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !same_json_tree(x.value(), y.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json_tree(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

/// How read_json and Json::parse part on `text`; nothing when they agree.
inline std::optional<std::string> reader_disagreement(std::string_view text) {
  std::optional<Json> expected;
  std::string refusal;
  try {
    expected = Json::parse(text);
  } catch (const Json::exception& e) {
    refusal = e.what();
  }
  try {
    const Json read = read_json(text);
    if (!expected) return "read " + read.dump() + ", the parser refused: " + refusal;
    if (!same_json_tree(read, *expected)) return "read " + read.dump() + ", the parser " + expected->dump();
  } catch (const Json::exception& e) {
    if (expected) return std::string("refused: ") + e.what() + ", the parser read " + expected->dump();
    if (refusal != e.what()) return std::string("refused: ") + e.what() + ", the parser: " + refusal;
  }
  return std::nullopt;
}

}  // namespace vantrel
