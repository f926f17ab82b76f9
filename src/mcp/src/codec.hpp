// The JSON form of the tools' records, declared once per record: its JSON
// Schema (draft 2020-12), its reader and its writer all come from one
// description, so the three can never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json_value.hpp"

namespace vantrel {

/// How a record property may be left out of the arguments.
enum class Presence {
  Required,   // listed under "required"
  Defaulted,  // may be left out; the schema shows the record's own value as "default"
  Omittable,  // may be left out; the schema shows no default
};

/// One property of a record: its JSON name, the member it fills, and how it
/// is described.
template <typename R, typename M>
struct Field {
  std::string_view name;
  M R::*member;
  std::string_view description;
  Presence presence;
};

template <typename R, typename M>
constexpr Field<R, M> field(std::string_view name, M R::*member, std::string_view description = {},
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

/// An enumeration's description, written in JSON as one of its names:
///   static constexpr std::string_view name;
///   static constexpr std::string_view description;  // may be empty
///   static constexpr std::array values = {std::pair{"name", E::Value}, ...};
template <typename E>
struct EnumInfo;

template <typename R>
concept Record = requires { RecordInfo<R>::fields; };

template <typename E>
concept Enumeration = requires { EnumInfo<E>::values; };

/// Why a JSON value does not fit: where (such as `filters[2].column`, empty
/// for the whole value) and what is wrong.
struct ReadError {
  std::string path;
  std::string problem;

  /// "`{path}`: {problem}", or the problem alone for the whole value.
  std::string reason() const { return path.empty() ? problem : "`" + path + "`: " + problem; }
};

template <typename T>
using ReadResult = std::expected<T, ReadError>;

/// The JSON form of one type:
///   static Json schema(Json& defs);           // adds what it refers to under defs
///   static ReadResult<T> read(const Json&);
///   static Json write(const T&);
template <typename T>
struct Codec;

namespace codec_detail {

/// "a string", "an integer", ... for a JSON value that did not fit.
std::string found(const Json& value);
ReadError mismatch(std::string_view expected, const Json& value);
ReadError within(std::string_view step, ReadError inner);
Json ref_to(std::string_view name);
/// Makes a schema also accept null: `type` becomes a pair, anything else
/// (a "$ref") is wrapped in "anyOf".
Json or_null(Json schema);

template <typename U>
ReadResult<U> read_unsigned(const Json& value, std::string_view expected) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<U>::max()) return static_cast<U>(n);
  }
  return std::unexpected(mismatch(expected, value));
}

}  // namespace codec_detail

template <>
struct Codec<bool> {
  static Json schema(Json&) { return {{"type", "boolean"}}; }
  static ReadResult<bool> read(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(codec_detail::mismatch("a boolean", value));
    return value.get<bool>();
  }
  static Json write(bool value) { return value; }
};

template <>
struct Codec<std::string> {
  static Json schema(Json&) { return {{"type", "string"}}; }
  static ReadResult<std::string> read(const Json& value) {
    if (!value.is_string()) return std::unexpected(codec_detail::mismatch("a string", value));
    return value.get<std::string>();
  }
  static Json write(const std::string& value) { return value; }
};

template <>
struct Codec<std::uint32_t> {
  static Json schema(Json&) { return {{"type", "integer"}, {"format", "uint32"}, {"minimum", 0}}; }
  static ReadResult<std::uint32_t> read(const Json& value) {
    return codec_detail::read_unsigned<std::uint32_t>(value, "an unsigned 32-bit integer");
  }
  static Json write(std::uint32_t value) { return value; }
};

template <>
struct Codec<std::uint64_t> {
  static Json schema(Json&) { return {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}}; }
  static ReadResult<std::uint64_t> read(const Json& value) {
    return codec_detail::read_unsigned<std::uint64_t>(value, "an unsigned 64-bit integer");
  }
  static Json write(std::uint64_t value) { return value; }
};

template <>
struct Codec<double> {
  static Json schema(Json&) { return {{"type", "number"}, {"format", "double"}}; }
  static ReadResult<double> read(const Json& value) {
    if (!value.is_number()) return std::unexpected(codec_detail::mismatch("a number", value));
    return value.get<double>();
  }
  static Json write(double value) { return value; }
};

/// An optional value: "that type or null"; absent is written as null.
template <typename T>
struct Codec<std::optional<T>> {
  static Json schema(Json& defs) { return codec_detail::or_null(Codec<T>::schema(defs)); }
  static ReadResult<std::optional<T>> read(const Json& value) {
    if (value.is_null()) return std::optional<T>();
    auto inner = Codec<T>::read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
  static Json write(const std::optional<T>& value) { return value ? Codec<T>::write(*value) : Json(nullptr); }
};

template <typename T>
struct Codec<std::vector<T>> {
  static Json schema(Json& defs) { return {{"type", "array"}, {"items", Codec<T>::schema(defs)}}; }
  static ReadResult<std::vector<T>> read(const Json& value) {
    if (!value.is_array()) return std::unexpected(codec_detail::mismatch("an array", value));
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = Codec<T>::read(value[i]);
      if (!item) return std::unexpected(codec_detail::within("[" + std::to_string(i) + "]", std::move(item.error())));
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
    Json names = Json::array();
    for (const auto& [name, value] : Info::values) names.push_back(name);
    Json def = {{"type", "string"}, {"enum", std::move(names)}};
    if (!Info::description.empty()) def["description"] = Info::description;
    defs[std::string(Info::name)] = std::move(def);
    return codec_detail::ref_to(Info::name);
  }
  static ReadResult<E> read(const Json& value) {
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
/// the outermost one is written in place by `root_schema`.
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
    return out;
  }

  /// Unknown properties are ignored; a missing one keeps the record's own value.
  static ReadResult<R> read(const Json& value) {
    if (!value.is_object()) return std::unexpected(codec_detail::mismatch("an object", value));
    R record{};
    std::optional<ReadError> failure;
    // Stops at the first property that does not fit.
    std::apply([&](const auto&... f) { static_cast<void>((read_property(f, value, record, failure) && ...)); },
               Info::fields);
    if (failure) return std::unexpected(std::move(*failure));
    return record;
  }

  static Json write(const R& record) {
    Json out = Json::object();
    std::apply([&](const auto&... f) { ((out[std::string(f.name)] = Codec<member_t<decltype(f)>>::write(record.*f.member)), ...); },
               Info::fields);
    return out;
  }

 private:
  template <typename F>
  using member_t = std::remove_cvref_t<decltype(std::declval<R&>().*(std::declval<F>().member))>;

  template <typename F>
  static void add_property(const F& f, Json& defs, Json& properties, Json& required) {
    using M = member_t<F>;
    Json property = Codec<M>::schema(defs);
    if (!f.description.empty()) property["description"] = f.description;
    if (f.presence == Presence::Defaulted) property["default"] = Codec<M>::write(R{}.*f.member);
    if (f.presence == Presence::Required) required.push_back(f.name);
    properties[std::string(f.name)] = std::move(property);
  }

  template <typename F>
  static bool read_property(const F& f, const Json& object, R& record, std::optional<ReadError>& failure) {
    using M = member_t<F>;
    const auto found = object.find(std::string(f.name));
    if (found == object.end()) {
      if (f.presence != Presence::Required) return true;
      failure = ReadError{{}, "missing property `" + std::string(f.name) + "`"};
      return false;
    }
    auto value = Codec<M>::read(*found);
    if (!value) {
      failure = codec_detail::within(f.name, std::move(value.error()));
      return false;
    }
    record.*f.member = std::move(*value);
    return true;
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
