// The plain JSON reader: one pass over the bytes, building the value as it
// goes, giving the text up to nlohmann's parser at the first thing it does
// not read itself.
#include "json_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "utf8.hpp"

namespace vantrel {
namespace {

// Nesting up to this depth is read here, the reader recursing once a level;
// messages nest far less.
constexpr int deepest = 64;

// Integers up to this many digits fit both an int64_t and a uint64_t.
constexpr std::ptrdiff_t longest_integer = 18;

// The bytes that stand for themselves inside a string: printable ASCII but
// the quote and the backslash. The rest end a plain run.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  /// The whole text as one value; false when the text is not plain JSON as
  /// read here, `out` then holding a part of it.
  bool read(Json& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return at_ == end_;
  }

 private:
  bool value(Json& out, int depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        if (!word("true")) return false;
        out = true;
        return true;
      case 'f':
        if (!word("false")) return false;
        out = false;
        return true;
      case 'n':
        if (!word("null")) return false;
        out = nullptr;
        return true;
      default:
        return integer(out);
    }
  }

  bool object(Json& out, int depth) {
    if (depth > deepest) return false;
    ++at_;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skip_space();
    if (take('}')) return true;
    for (;;) {
      std::string key;
      if (at_ == end_ || *at_ != '"' || !string(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      // A key given again keeps its first place and takes the new value.
      if (!value(members[std::move(key)], depth)) return false;
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  bool array(Json& out, int depth) {
    if (depth > deepest) return false;
    ++at_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    skip_space();
    if (take(']')) return true;
    for (;;) {
      if (!value(items.emplace_back(), depth)) return false;
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  /// From the opening quote through the closing one.
  bool string(std::string& out) {
    const char* run = ++at_;
    for (;;) {
      while (at_ != end_ && plain_bytes[static_cast<unsigned char>(*at_)]) ++at_;
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        out.append(run, at_);
        ++at_;
        return true;
      }
      if (c == '\\') {
        out.append(run, at_);
        if (!escape(out)) return false;
        run = at_;
      } else if (c < 0x20) {
        return false;  // a control character must be escaped
      } else {
        const Utf8Char character = utf8_char_at(std::string_view(at_, static_cast<std::size_t>(end_ - at_)), 0);
        if (!character.valid) return false;
        at_ += character.length;
      }
    }
  }

  /// From a backslash through its escape; appends the character it stands for.
  bool escape(std::string& out) {
    if (end_ - at_ < 2) return false;
    const char kind = at_[1];
    at_ += 2;
    switch (kind) {
      case '"':
      case '\\':
      case '/':
        out += kind;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    const auto unit = hex_unit();
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
    char32_t code = *unit;
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate stands only with the low one after it.
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      const auto low = hex_unit();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  /// The four hexadecimal digits of a \u escape.
  std::optional<char32_t> hex_unit() {
    if (end_ - at_ < 4) return std::nullopt;
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<char32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<char32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<char32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return unit;
  }

  /// A whole number as nlohmann's parser types it: unsigned unless negative.
  bool integer(Json& out) {
    const bool negative = take('-');
    const char* digits = at_;
    std::uint64_t magnitude = 0;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') magnitude = magnitude * 10 + static_cast<unsigned>(*at_++ - '0');
    const std::ptrdiff_t count = at_ - digits;
    if (count == 0 || count > longest_integer || (*digits == '0' && count > 1)) return false;
    if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    if (negative) {
      out = -static_cast<std::int64_t>(magnitude);
    } else {
      out = magnitude;
    }
    return true;
  }

  bool word(std::string_view expected) {
    if (static_cast<std::size_t>(end_ - at_) < expected.size() ||
        std::string_view(at_, expected.size()) != expected) {
      return false;
    }
    at_ += expected.size();
    return true;
  }

  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  const char* at_;
  const char* end_;
};

}  // namespace

Json read_json(std::string_view text) {
  Json value;
  if (PlainReader(text).read(value)) return value;
  return Json::parse(text);
}

}  // namespace vantrel
