// The plain JSON reader: one pass over the bytes, building the value as it
// goes, giving the text up to nlohmann's parser at the first thing it does
// not read itself, which names the fault there is or else gives its events
// to a builder of ours. Both readers gather an object's members apart and
// make the object once they are all read, since the object's own lookup of
// a key is linear.
#include "json_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "utf8.hpp"

namespace vantrel {
namespace {

// Nesting up to this depth is read here, the reader recursing once a level;
// messages nest far less.
constexpr int deepest = 64;

using Member = std::pair<std::string, Json>;

/// Makes objects of their members in the order given, a key given again
/// keeping its first place and taking its last value, as nlohmann's parser
/// makes them, in time linear in their number: the parser looks each key up
/// in the object made so far, which takes time that grows with the square of
/// the number of keys.
class ObjectMaker {
 public:
  /// The object of `members`, which are moved from.
  Json make(std::span<Member> members) {
    Json out = Json::object();
    auto& object = out.get_ref<Json::object_t&>();
    object.reserve(members.size());
    if (members.size() <= few) {
      for (Member& member : members) {
        const auto same = std::find_if(object.begin(), object.end(),
                                       [&](const auto& made) { return made.first == member.first; });
        if (same == object.end()) {
          object.emplace_back(std::move(member.first), std::move(member.second));
        } else {
          same->second = std::move(member.second);
        }
      }
      return out;
    }
    // Open addressing at most half full: each slot holds 1 + the place of a
    // key in `object`, or 0.
    const std::size_t mask = std::bit_ceil(members.size() * 2) - 1;
    slots_.assign(mask + 1, 0);
    for (Member& member : members) {
      for (std::size_t at = std::hash<std::string>{}(member.first) & mask;; at = (at + 1) & mask) {
        if (slots_[at] == 0) {
          object.emplace_back(std::move(member.first), std::move(member.second));
          slots_[at] = object.size();
          break;
        }
        const auto made = object.begin() + static_cast<std::ptrdiff_t>(slots_[at] - 1);
        if (made->first == member.first) {
          made->second = std::move(member.second);
          break;
        }
      }
    }
    return out;
  }

 private:
  // Up to this many members are compared with each other rather than hashed.
  static constexpr std::size_t few = 8;

  std::vector<std::size_t> slots_;
};

// The bytes that stand for themselves inside a string: printable ASCII but
// the quote and the backslash. The rest end a plain run.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {
    // Room for as many members as the text can hold (5 bytes each at the
    // least): claimed, its memory is touched only as members fill it, where
    // growing would copy them and touch fresh memory again and again.
    members_.reserve(text.size() / 5);
  }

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
        return number(out);
    }
  }

  bool object(Json& out, int depth) {
    if (depth > deepest) return false;
    ++at_;
    skip_space();
    if (take('}')) {
      out = Json::object();
      return true;
    }
    const std::size_t first = members_.size();
    for (;;) {
      std::string key;
      if (at_ == end_ || *at_ != '"' || !string(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      Json item;
      if (!value(item, depth)) return false;
      members_.emplace_back(std::move(key), std::move(item));
      skip_space();
      if (take('}')) break;
      if (!take(',')) return false;
      skip_space();
    }
    out = maker_.make(std::span(members_).subspan(first));
    members_.resize(first);
    return true;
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

  /// A number as nlohmann's parser types it: an integer unsigned unless
  /// negative, and a double when it has a fraction or an exponent or does not
  /// fit 64 bits. False for one beyond a double's range, which the parser
  /// refuses, or too small for a double's, which it reads its own way.
  bool number(Json& out) {
    const char* start = at_;
    take('-');
    if (!take('0')) {
      if (at_ == end_ || *at_ < '1' || *at_ > '9') return false;
      skip_digits();
    }
    bool integral = true;
    if (take('.')) {
      integral = false;
      if (!digits()) return false;
    }
    if (take('e') || take('E')) {
      integral = false;
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    if (integral) {
      if (*start == '-') {
        std::int64_t n = 0;
        if (std::from_chars(start, at_, n).ec == std::errc()) {
          out = n;
          return true;
        }
      } else {
        std::uint64_t n = 0;
        if (std::from_chars(start, at_, n).ec == std::errc()) {
          out = n;
          return true;
        }
      }
    }
    double x = 0;
    if (std::from_chars(start, at_, x).ec != std::errc()) return false;
    out = x;
    return true;
  }

  /// One or more digits.
  bool digits() {
    const char* from = at_;
    skip_digits();
    return at_ != from;
  }

  void skip_digits() {
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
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
  std::vector<Member> members_;  // of every object still open, innermost last
  ObjectMaker maker_;
};

/// nlohmann's parser's events, let go: what is left for it is mostly a
/// fault, which it names this way without a value being built. Throws the
/// refusal as the parser throws it.
struct FaultFinder {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& refusal) {
    throw refusal;
  }
};

/// The value nlohmann's parser reads, built from its events as its own
/// builder builds it, but with each object made by ObjectMaker; a refusal is
/// thrown as the parser throws it. Builds without recursing, at any depth.
class ValueBuilder {
 public:
  bool null() { return put(nullptr); }
  bool boolean(bool b) { return put(b); }
  bool number_integer(Json::number_integer_t n) { return put(n); }
  bool number_unsigned(Json::number_unsigned_t n) { return put(n); }
  bool number_float(Json::number_float_t x, const std::string&) { return put(x); }
  bool string(std::string& text) { return put(std::move(text)); }
  bool binary(Json::binary_t& bytes) { return put(Json::binary(std::move(bytes))); }

  bool start_object(std::size_t) {
    open_.push_back({true, members_.size(), {}, {}});
    return true;
  }
  bool key(std::string& key) {
    open_.back().key = std::move(key);
    return true;
  }
  bool end_object() {
    const std::size_t first = open_.back().first;
    open_.pop_back();
    Json object = maker_.make(std::span(members_).subspan(first));
    members_.resize(first);
    return put(std::move(object));
  }

  bool start_array(std::size_t) {
    open_.push_back({false, 0, {}, Json::array()});
    return true;
  }
  bool end_array() {
    Json array = std::move(open_.back().array);
    open_.pop_back();
    return put(std::move(array));
  }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& refusal) {
    throw refusal;
  }

  Json take() { return std::move(root_); }

 private:
  /// An array or object being read.
  struct Open {
    bool object;
    std::size_t first;  // of an object: where its members start in members_
    std::string key;    // of an object: the key of the value being read
    Json array;         // of an array: the items read so far
  };

  bool put(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (open_.back().object) {
      members_.emplace_back(std::move(open_.back().key), std::move(value));
    } else {
      open_.back().array.get_ref<Json::array_t&>().push_back(std::move(value));
    }
    return true;
  }

  Json root_;
  std::vector<Open> open_;
  std::vector<Member> members_;  // of every object still open, innermost last
  ObjectMaker maker_;
};

}  // namespace

Json read_json(std::string_view text) {
  Json value;
  if (PlainReader(text).read(value)) return value;
  FaultFinder faults;
  Json::sax_parse(text, &faults);
  // JSON after all: a byte-order mark, deep nesting or a number too small
  // for a double.
  ValueBuilder builder;
  Json::sax_parse(text, &builder);
  return builder.take();
}

}  // namespace vantrel
