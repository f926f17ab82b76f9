// The JSON form of the tools' records, declared once per record: its JSON
// Schema (draft 2020-12), its reader and its writer all come from one
// description, so the three can never disagree.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json_value.hpp"

namespace vantrel {

/// How a record property may be left out of the arguments.
enum class Presence {
  Required,   // listed under "required"
  Defaulted,  // may be left out; the schema shows the record's own value as "default"
  Omittable,  // may be left out; the schema shows no default
};

/// The JSON form of one type:
///   static Json schema(Json& defs);           // adds what it refers to under defs
///   static ReadResult<T> read(const Json&, IgnoredProperties&);
///   static Json write(const T&);
///   static constexpr std::string_view expected;  // scalars: "a string", ...
/// A codec of another name with the same members writes a field in a form
/// other than its type's own (field<C>).
template <typename T>
struct Codec;

/// One property of a record: its JSON name, the member it fills, and how it
/// is described; written as the codec C says (by default the member type's
/// own, Codec<M>).
template <typename R, typename M, typename C>
struct Field {
  using JsonCodec = C;

  std::string_view name;
  M R::*member;
  std::string_view description;
  Presence presence;

  M& in(R& record) const { return record.*member; }
  const M& in(const R& record) const { return record.*member; }
};

template <typename C, typename M>
using codec_or_own = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;

/// The property `name` of `member`; `field<UintCodec>(...)` writes it with
/// another codec than its type's own.
template <typename C = void, typename R, typename M>
constexpr Field<R, M, codec_or_own<C, M>> field(std::string_view name, M R::*member, std::string_view description = {},
                                                 Presence presence = Presence::Required) {
  return {name, member, description, presence};
}

/// A record's description, specialised once per record type:
///   static constexpr std::string_view name;         // its "$defs" name when nested
///   static constexpr std::string_view description;  // optional, nested records only
///   static constexpr auto fields = std::tuple{field(...), ...};
/// A property left out of the arguments keeps the value of a
/// value-initialised record, which is also the schema's "default".
template <typename R>
struct RecordInfo;

/// A property of the record a member holds, as a property of the record
/// holding it (fields_of).
template <typename R, typename S, typename F>
struct ProjectedField {
  using JsonCodec = typename F::JsonCodec;

  std::string_view name;
  std::string_view description;
  Presence presence;
  S R::*outer;
  F inner;

  auto& in(R& record) const { return inner.in(record.*outer); }
  const auto& in(const R& record) const { return inner.in(record.*outer); }
};

/// The properties of the record `member` holds, as properties of the record
/// holding it, for a JSON form flatter than the records: a request's layout
/// flags beside its path, a request and a flag of the caller's beside it.
/// Join them with the holder's own by std::tuple_cat.
template <typename R, typename S>
constexpr auto fields_of(S R::*member) {
  return std::apply(
      [member](const auto&... f) {
        return std::tuple{
            ProjectedField<R, S, std::remove_cvref_t<decltype(f)>>{f.name, f.description, f.presence, member, f}...};
      },
      RecordInfo<S>::fields);
}

/// An enumeration's description, written in JSON as one of its names:
///   static constexpr std::string_view name;
///   static constexpr std::string_view description;  // may be empty
///   static constexpr std::array values = {std::pair{"name", E::Value}, ...};
///   static constexpr std::array value_descriptions = {"...", ...};  // optional, one per value
/// With value descriptions the schema is "oneOf" one "const" per value, each
/// described; without, a string schema with "enum".
template <typename E>
struct EnumInfo;

/// One alternative of a tagged variant: the property that selects it, and
/// what it means (may be empty).
struct VariantTag {
  std::string_view name;
  std::string_view description = {};
};

/// A record holding nothing but one std::variant, described once:
///   static constexpr std::string_view name;         // its "$defs" name
///   static constexpr std::string_view description;  // optional
///   static constexpr auto member = &V::kind;        // the std::variant
///   static constexpr std::array tags = {VariantTag{...}, ...};  // optional, one per alternative
/// With tags it is tagged: an object with exactly one property, whose name
/// selects the alternative ("oneOf" one-property objects). Without, it is the
/// first alternative, in order, whose JSON form fits ("anyOf").
template <typename V>
struct VariantInfo;

template <typename R>
concept Record = requires { RecordInfo<R>::fields; };

template <typename E>
concept Enumeration = requires { EnumInfo<E>::values; };

template <typename V>
concept VariantRecord = requires { VariantInfo<V>::member; };

/// Why a JSON value does not fit: where (such as `filters[2].column`, empty
/// for the whole value) and what is wrong, and the property at fault as a
/// JSON pointer into the value (`/filters/2/column`; for a property that is
/// missing, where it belongs; empty for the whole value).
struct ReadError {
  std::string path;
  std::string problem;
  std::string pointer;

  /// "`{path}`: {problem}", or the problem alone for the whole value.
  std::string reason() const { return path.empty() ? problem : "`" + path + "`: " + problem; }
};

template <typename T>
using ReadResult = std::expected<T, ReadError>;

/// A property of an object that no field of its record names, which the
/// reader of a record that is not strict leaves out: where the object is, as
/// a JSON pointer into the value read (empty for the value itself), the
/// property's name, and the record's property it most likely stands for.
struct IgnoredProperty {
  std::string object;
  std::string name;
  std::optional<std::string_view> nearest;

  friend bool operator==(const IgnoredProperty&, const IgnoredProperty&) = default;
};

/// Every property a read left out, in the order met.
using IgnoredProperties = std::vector<IgnoredProperty>;

namespace codec_detail {

/// "a string", "an integer", ... for a JSON value that did not fit.
std::string found(const Json& value);
ReadError mismatch(std::string_view expected, const Json& value);
/// The fault `inner` of the property `name`, as a fault of the object holding it.
ReadError within_property(std::string_view name, ReadError inner);
/// "missing property `{name}`", at the property.
ReadError missing_property(std::string_view name);
/// The fault `inner` of the item at `index`, as a fault of the array holding it.
ReadError within_item(std::size_t index, ReadError inner);
/// Prefixes the step to the property `name` or the item at `index` to every
/// object of `ignored` from `first` on, which were met inside it.
void ignored_within_property(std::string_view name, IgnoredProperties& ignored, std::size_t first);
void ignored_within_item(std::size_t index, IgnoredProperties& ignored, std::size_t first);
/// Notes each property of `object` that `names` lacks.
void note_unknown_properties(const Json& object, std::span<const std::string_view> names, IgnoredProperties& ignored);
Json ref_to(std::string_view name);
/// "`a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);
/// "a, b or c".
std::string alternatives(std::span<const std::string_view> texts);
/// "unknown property `{key}`; expected one of `a`, `b`", at the property.
ReadError unknown_property(std::string_view key, std::span<const std::string_view> names);
/// Makes a schema also accept null: `type` becomes a pair, anything else
/// (a "$ref") is wrapped in "anyOf".
Json or_null(Json schema);

template <typename U>
ReadResult<U> read_unsigned(const Json& value, std::string_view expected) {
  // The parser reads -0 as a signed zero, which is still a value in range.
  const bool non_negative =
      value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() == 0);
  if (non_negative) {
    const auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<U>::max()) return static_cast<U>(n);
  }
  return std::unexpected(mismatch(expected, value));
}

}  // namespace codec_detail

template <>
struct Codec<bool> {
  static constexpr std::string_view expected = "a boolean";
  static Json schema(Json&) { return {{"type", "boolean"}}; }
  static ReadResult<bool> read(const Json& value, IgnoredProperties&) {
    if (!value.is_boolean()) return std::unexpected(codec_detail::mismatch(expected, value));
    return value.get<bool>();
  }
  static Json write(bool value) { return value; }
};

template <>
struct Codec<std::string> {
  static constexpr std::string_view expected = "a string";
  static Json schema(Json&) { return {{"type", "string"}}; }
  static ReadResult<std::string> read(const Json& value, IgnoredProperties&) {
    if (!value.is_string()) return std::unexpected(codec_detail::mismatch(expected, value));
    return value.get<std::string>();
  }
  static Json write(const std::string& value) { return value; }
};

template <>
struct Codec<std::uint32_t> {
  static constexpr std::string_view expected = "an unsigned 32-bit integer";
  static Json schema(Json&) { return {{"type", "integer"}, {"format", "uint32"}, {"minimum", 0}}; }
  static ReadResult<std::uint32_t> read(const Json& value, IgnoredProperties&) {
    return codec_detail::read_unsigned<std::uint32_t>(value, expected);
  }
  static Json write(std::uint32_t value) { return value; }
};

template <>
struct Codec<std::uint64_t> {
  static constexpr std::string_view expected = "an unsigned 64-bit integer";
  static Json schema(Json&) { return {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}}; }
  static ReadResult<std::uint64_t> read(const Json& value, IgnoredProperties&) {
    return codec_detail::read_unsigned<std::uint64_t>(value, expected);
  }
  static Json write(std::uint64_t value) { return value; }
};

template <>
struct Codec<std::int64_t> {
  static constexpr std::string_view expected = "a signed 64-bit integer";
  static Json schema(Json&) { return {{"type", "integer"}, {"format", "int64"}}; }
  static ReadResult<std::int64_t> read(const Json& value, IgnoredProperties&) {
    if (value.is_number_integer() &&
        (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())) {
      return value.get<std::int64_t>();
    }
    return std::unexpected(codec_detail::mismatch(expected, value));
  }
  static Json write(std::int64_t value) { return value; }
};

/// A std::uint64_t written as an unsigned machine-word size, JSON "format"
/// "uint", as the sizes and counts of rows are.
struct UintCodec {
  static constexpr std::string_view expected = "an unsigned integer";
  static Json schema(Json&) { return {{"type", "integer"}, {"format", "uint"}, {"minimum", 0}}; }
  static ReadResult<std::uint64_t> read(const Json& value, IgnoredProperties&) {
    return codec_detail::read_unsigned<std::uint64_t>(value, expected);
  }
  static Json write(std::uint64_t value) { return value; }
};

/// A std::uint32_t count that starts at 1: JSON "minimum" 1.
struct CountFrom1Codec {
  static constexpr std::string_view expected = "an unsigned 32-bit integer of at least 1";
  static Json schema(Json&) { return {{"type", "integer"}, {"format", "uint32"}, {"minimum", 1}}; }
  static ReadResult<std::uint32_t> read(const Json& value, IgnoredProperties&) {
    auto n = codec_detail::read_unsigned<std::uint32_t>(value, expected);
    if (!n || *n == 0) return std::unexpected(codec_detail::mismatch(expected, value));
    return *n;
  }
  static Json write(std::uint32_t value) { return value; }
};

template <>
struct Codec<double> {
  static constexpr std::string_view expected = "a number";
  static Json schema(Json&) { return {{"type", "number"}, {"format", "double"}}; }
  static ReadResult<double> read(const Json& value, IgnoredProperties&) {
    if (!value.is_number()) return std::unexpected(codec_detail::mismatch(expected, value));
    return value.get<double>();
  }
  static Json write(double value) { return value; }
};

/// An optional value: "that type or null"; absent is written as null.
template <typename T>
struct Codec<std::optional<T>> {
  static Json schema(Json& defs) { return codec_detail::or_null(Codec<T>::schema(defs)); }
  static ReadResult<std::optional<T>> read(const Json& value, IgnoredProperties& ignored) {
    if (value.is_null()) return std::optional<T>();
    auto inner = Codec<T>::read(value, ignored);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
  static Json write(const std::optional<T>& value) { return value ? Codec<T>::write(*value) : Json(nullptr); }
};

template <typename T>
struct Codec<std::vector<T>> {
  static Json schema(Json& defs) { return {{"type", "array"}, {"items", Codec<T>::schema(defs)}}; }
  static ReadResult<std::vector<T>> read(const Json& value, IgnoredProperties& ignored) {
    if (!value.is_array()) return std::unexpected(codec_detail::mismatch("an array", value));
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::size_t first = ignored.size();
      auto item = Codec<T>::read(value[i], ignored);
      if (!item) return std::unexpected(codec_detail::within_item(i, std::move(item.error())));
      codec_detail::ignored_within_item(i, ignored, first);
      items.push_back(std::move(*item));
    }
    return items;
  }
  static Json write(const std::vector<T>& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(Codec<T>::write(item));
    return out;
  }
};

/// An enumeration: a string schema with "enum" under "$defs", referred to by "$ref".
template <Enumeration E>
struct Codec<E> {
  using Info = EnumInfo<E>;

  static Json schema(Json& defs) {
    Json def;
    if constexpr (requires { Info::value_descriptions; }) {
      static_assert(Info::value_descriptions.size() == Info::values.size());
      Json one_of = Json::array();
      for (std::size_t i = 0; i < Info::values.size(); ++i) {
        one_of.push_back(
            {{"type", "string"}, {"const", Info::values[i].first}, {"description", Info::value_descriptions[i]}});
      }
      def = {{"oneOf", std::move(one_of)}};
    } else {
      Json names = Json::array();
      for (const auto& [name, value] : Info::values) names.push_back(name);
      def = {{"type", "string"}, {"enum", std::move(names)}};
    }
    if (!Info::description.empty()) def["description"] = Info::description;
    defs[std::string(Info::name)] = std::move(def);
    return codec_detail::ref_to(Info::name);
  }
  static ReadResult<E> read(const Json& value, IgnoredProperties&) {
    if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      for (const auto& [name, e] : Info::values) {
        if (text == name) return e;
      }
    }
    return std::unexpected(codec_detail::mismatch(expected_names(), value));
  }
  static Json write(E e) {
    for (const auto& [name, value] : Info::values) {
      if (value == e) return name;
    }
    return nullptr;
  }

 private:
  static std::string expected_names() {
    std::string out = "one of";
    for (std::size_t i = 0; i < Info::values.size(); ++i) {
      out += (i ? ", \"" : " \"") + std::string(Info::values[i].first) + "\"";
    }
    return out;
  }
};

/// A record: an object schema. A record inside another stands under "$defs";
/// the outermost one is written in place by `root_schema`. A record whose
/// RecordInfo sets `static constexpr bool strict = true` refuses properties it
/// does not know, and its schema says "additionalProperties": false.
template <Record R>
struct Codec<R> {
  using Info = RecordInfo<R>;

  static Json schema(Json& defs) {
    Json def = object_schema(defs);
    if constexpr (requires { Info::description; }) def["description"] = Info::description;
    defs[std::string(Info::name)] = std::move(def);
    return codec_detail::ref_to(Info::name);
  }

  /// {"type": "object", "properties": ..., "required": ...}; a record without
  /// properties is the bare {"type": "object", "properties": {}}.
  static Json object_schema(Json& defs) {
    Json properties = Json::object();
    Json required = Json::array();
    std::apply([&](const auto&... f) { (add_property(f, defs, properties, required), ...); }, Info::fields);
    Json out = {{"type", "object"}, {"properties", std::move(properties)}};
    if (std::tuple_size_v<decltype(Info::fields)> > 0) out["required"] = std::move(required);
    if (strict) out["additionalProperties"] = false;
    return out;
  }

  /// Unknown properties are refused if the record is strict, else noted in
  /// `ignored` and left; a missing one keeps the record's own value.
  static ReadResult<R> read(const Json& value, IgnoredProperties& ignored) {
    if (!value.is_object()) return std::unexpected(codec_detail::mismatch("an object", value));
    const auto names = std::apply(
        [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; }, Info::fields);
    if (strict) {
      for (const auto& [key, item] : value.items()) {
        if (std::find(names.begin(), names.end(), key) == names.end()) {
          return std::unexpected(codec_detail::unknown_property(key, names));
        }
      }
    } else {
      codec_detail::note_unknown_properties(value, names, ignored);
    }
    R record{};
    std::optional<ReadError> failure;
    // Stops at the first property that does not fit.
    std::apply(
        [&](const auto&... f) { static_cast<void>((read_property(f, value, record, failure, ignored) && ...)); },
        Info::fields);
    if (failure) return std::unexpected(std::move(*failure));
    return record;
  }

  static Json write(const R& record) {
    Json out = Json::object();
    std::apply([&](const auto&... f) { ((out[std::string(f.name)] = codec_t<decltype(f)>::write(f.in(record))), ...); },
               Info::fields);
    return out;
  }

 private:
  static constexpr bool strict = [] {
    if constexpr (requires { Info::strict; }) {
      return Info::strict;
    } else {
      return false;
    }
  }();

  template <typename F>
  using codec_t = typename std::remove_cvref_t<F>::JsonCodec;

  template <typename F>
  static void add_property(const F& f, Json& defs, Json& properties, Json& required) {
    Json property = codec_t<F>::schema(defs);
    if (!f.description.empty()) property["description"] = f.description;
    if (f.presence == Presence::Defaulted) property["default"] = codec_t<F>::write(f.in(R{}));
    if (f.presence == Presence::Required) required.push_back(f.name);
    properties[std::string(f.name)] = std::move(property);
  }

  template <typename F>
  static bool read_property(const F& f, const Json& object, R& record, std::optional<ReadError>& failure,
                            IgnoredProperties& ignored) {
    const auto found = object.find(std::string(f.name));
    if (found == object.end()) {
      if (f.presence != Presence::Required) return true;
      failure = codec_detail::missing_property(f.name);
      return false;
    }
    const std::size_t first = ignored.size();
    auto value = codec_t<F>::read(*found, ignored);
    if (!value) {
      failure = codec_detail::within_property(f.name, std::move(value.error()));
      return false;
    }
    codec_detail::ignored_within_property(f.name, ignored, first);
    f.in(record) = std::move(*value);
    return true;
  }
};

/// A variant record (VariantInfo): under "$defs", referred to by "$ref".
template <VariantRecord V>
struct Codec<V> {
  using Info = VariantInfo<V>;
  using Variant = std::remove_cvref_t<decltype(std::declval<V&>().*Info::member)>;
  static constexpr std::size_t size = std::variant_size_v<Variant>;
  template <std::size_t I>
  using Alternative = std::variant_alternative_t<I, Variant>;

  static constexpr bool tagged = requires { Info::tags; };

  static Json schema(Json& defs) {
    Json each = Json::array();
    [&]<std::size_t... I>(std::index_sequence<I...>) { (each.push_back(alternative_schema<I>(defs)), ...); }(
        std::make_index_sequence<size>{});
    Json def = {{tagged ? "oneOf" : "anyOf", std::move(each)}};
    if constexpr (requires { Info::description; }) def["description"] = Info::description;
    defs[std::string(Info::name)] = std::move(def);
    return codec_detail::ref_to(Info::name);
  }

  static ReadResult<V> read(const Json& value, IgnoredProperties& ignored) {
    if constexpr (tagged) {
      return read_tagged(value, ignored);
    } else {
      return read_untagged(value, ignored);
    }
  }

  static Json write(const V& record) {
    const Variant& kind = record.*Info::member;
    Json out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      static_cast<void>(((kind.index() == I && (out = write_alternative<I>(kind), true)) || ...));
    }(std::make_index_sequence<size>{});
    return out;
  }

 private:
  template <std::size_t I>
  static Json alternative_schema(Json& defs) {
    Json inner = Codec<Alternative<I>>::schema(defs);
    if constexpr (!tagged) {
      return inner;
    } else {
      const VariantTag& tag = Info::tags[I];
      Json out = {{"type", "object"},
                  {"properties", {{std::string(tag.name), std::move(inner)}}},
                  {"required", Json::array({tag.name})},
                  {"additionalProperties", false}};
      if (!tag.description.empty()) out["description"] = tag.description;
      return out;
    }
  }

  template <std::size_t I>
  static Json write_alternative(const Variant& kind) {
    Json inner = Codec<Alternative<I>>::write(std::get<I>(kind));
    if constexpr (!tagged) {
      return inner;
    } else {
      return {{std::string(Info::tags[I].name), std::move(inner)}};
    }
  }

  template <std::size_t I>
  static ReadResult<V> read_alternative(const Json& value, IgnoredProperties& ignored) {
    auto inner = Codec<Alternative<I>>::read(value, ignored);
    if (!inner) return std::unexpected(std::move(inner.error()));
    V record{};
    (record.*Info::member).template emplace<I>(std::move(*inner));
    return record;
  }

  static ReadResult<V> read_tagged(const Json& value, IgnoredProperties& ignored) {
    static_assert(Info::tags.size() == size);
    std::array<std::string_view, size> names;
    for (std::size_t i = 0; i < size; ++i) names[i] = Info::tags[i].name;
    const std::string one = "exactly one property (one of " + codec_detail::name_list(names) + ")";
    if (!value.is_object()) return std::unexpected(codec_detail::mismatch("an object with " + one, value));
    if (value.size() != 1) {
      return std::unexpected(ReadError{{}, "expected " + one + ", found " + std::to_string(value.size()), {}});
    }
    const std::string& key = value.begin().key();
    const auto at = std::find(names.begin(), names.end(), key);
    if (at == names.end()) return std::unexpected(codec_detail::unknown_property(key, names));
    const auto index = static_cast<std::size_t>(at - names.begin());
    const std::size_t first = ignored.size();
    std::optional<ReadResult<V>> read;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      static_cast<void>(((index == I && (read = read_alternative<I>(value.begin().value(), ignored), true)) || ...));
    }(std::make_index_sequence<size>{});
    if (!*read) return std::unexpected(codec_detail::within_property(key, std::move(read->error())));
    codec_detail::ignored_within_property(key, ignored, first);
    return std::move(**read);
  }

  static ReadResult<V> read_untagged(const Json& value, IgnoredProperties& ignored) {
    std::optional<V> fitted;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      static_cast<void>(((fitted = try_alternative<I>(value, ignored)) || ...));
    }(std::make_index_sequence<size>{});
    if (fitted) return std::move(*fitted);
    const std::array<std::string_view, size> forms = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<std::string_view, size>{Codec<Alternative<I>>::expected...};
    }(std::make_index_sequence<size>{});
    return std::unexpected(codec_detail::mismatch(codec_detail::alternatives(forms), value));
  }

  /// The alternative if it fits; if not, what it noted is taken back.
  template <std::size_t I>
  static std::optional<V> try_alternative(const Json& value, IgnoredProperties& ignored) {
    const std::size_t first = ignored.size();
    auto read = read_alternative<I>(value, ignored);
    if (!read) {
      ignored.resize(first);
      return std::nullopt;
    }
    return std::move(*read);
  }
};

/// The schema of a tool's parameter or result record, as tools/list gives it.
template <Record R>
Json root_schema() {
  Json defs = Json::object();
  Json body = Codec<R>::object_schema(defs);
  if (std::tuple_size_v<decltype(RecordInfo<R>::fields)> == 0) return body;
  Json out = {{"$schema", "https://json-schema.org/draft/2020-12/schema"}};
  out.update(body);
  if (!defs.empty()) out["$defs"] = std::move(defs);
  return out;
}

}  // namespace vantrel
