#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vexmoor::platform {

// The JSON value of bodies, operands and extracted values. Objects keep their
// members sorted by key (byte order); numbers keep their kind.
using Json = nlohmann::json;

// Deepest nesting we accept from outside. nlohmann's copy, comparison and dump
// recurse, so anything deeper could overflow the stack.
inline constexpr std::size_t max_json_depth = 128;

// Nesting depth of a JSON text (0 for a scalar), counted without parsing.
std::size_t json_text_depth(std::string_view text);

// Parses one JSON value; nullopt when the text is not JSON or nests deeper
// than `max_depth`.
std::optional<Json> parse_json(std::string_view text, std::size_t max_depth = max_json_depth);

// Compact JSON text: no blanks, keys in sorted order, strings with JSON escapes
// only where required, floats in their shortest round-trip form and always
// with a fraction or an exponent (1.0, 1e21).
std::string json_text(const Json& value);

namespace detail {

// What is left to visit of one array or one object; the other pair is empty.
struct JsonLevel {
    Json::array_t::const_iterator element, elements_end;
    Json::object_t::const_iterator member, members_end;

    bool exhausted() const { return element == elements_end && member == members_end; }

    // The next value, with its member name when it is an object's member.
    std::pair<const Json*, const std::string*> take_next() {
        if (element != elements_end) return {&*element++, nullptr};
        const auto& [key, value] = *member++;
        return {&value, &key};
    }
};

// The level of the values `value` holds; nothing for a scalar or an empty one.
inline std::optional<JsonLevel> level_within(const Json& value) {
    if (value.empty()) return std::nullopt;
    if (value.is_array()) {
        const auto& elements = value.get_ref<const Json::array_t&>();
        return JsonLevel{elements.begin(), elements.end(), {}, {}};
    }
    if (value.is_object()) {
        const auto& members = value.get_ref<const Json::object_t&>();
        return JsonLevel{{}, {}, members.begin(), members.end()};
    }
    return std::nullopt;
}

}  // namespace detail

// Visits `root` and every value within it, each before the values it holds,
// arrays in order and objects in key order. `visit(value, key)` gets the
// member name of an object's member (null for the root and array elements)
// and returns false to end the walk. The walk keeps one entry per level of
// nesting, not per value waiting, and never recurses.
template <typename Visit>
void for_each_value(const Json& root, Visit&& visit) {
    std::vector<detail::JsonLevel> levels;
    std::pair<const Json*, const std::string*> next{&root, nullptr};
    while (visit(*next.first, next.second)) {
        if (auto inner = detail::level_within(*next.first)) levels.push_back(*inner);
        while (!levels.empty() && levels.back().exhausted()) levels.pop_back();
        if (levels.empty()) return;
        next = levels.back().take_next();
    }
}

// Appends the compact JSON text of `value` to `out`.
void append_json_text(std::string& out, const Json& value);

// The length of `json_text(value)`, counted without writing it. Counting stops
// once it passes `stop_after` and returns a figure above it, so that measuring
// a value costs no more than the limit it is held against.
std::size_t json_text_size(const Json& value,
                           std::size_t stop_after = std::numeric_limits<std::size_t>::max());

// The text as a JSON string literal, with escapes only where required, as
// `json_text` writes strings. The text is expected to be UTF-8.
std::string json_string_literal(std::string_view text);

// The text of a float as `json_text` writes it.
std::string float_text(double value);

// Plain decimal text of a number, never with an exponent and without a
// fraction when whole: 5, 0.5, 1e21 as 1 followed by 21 zeros.
std::string plain_decimal(double value);

// Equality that tells number kinds apart: non-negative integers, negative
// integers and floats never equal one another (1 differs from 1.0).
bool json_equal(const Json& left, const Json& right);

// A short debug form of a value for log fields: its compact JSON text.
std::string json_debug(const Json& value);

}  // namespace vexmoor::platform
