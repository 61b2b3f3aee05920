/*
 * Reads and writes JSON values in one fixed compact text form. parse_json first limits nesting
 * with a cheap character scan, then hands the text to nlohmann's non-throwing parser.
 * append_json_text writes each kind of value recursively. json_text_size predicts the same length
 * by walking the values with for_each_value and adding up per-value sizes, so the writers and the
 * size helpers must change together. Floats pass through shortest_digits and plain_layout to get
 * round-trip digits, and json_equal compares values while keeping number kinds apart.
 */
#include "platform/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace vexmoor::platform {

// Only brackets outside string literals count. Backslashes are tracked so that an escaped quote
// does not end a string. For [{"a":"]"}] the quoted bracket is skipped and the result is 2.
std::size_t json_text_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                break;
            case ']':
            case '}':
                // A stray closer never takes the depth below zero. Text that does not balance is
                // left for the parser to reject.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

std::optional<Json> parse_json(std::string_view text, std::size_t max_depth) {
    // The scan runs first, so a value nested deeper than the limit is never built.
    if (json_text_depth(text) > max_depth) return std::nullopt;
    // With exceptions off, a syntax error gives a discarded value instead of throwing. The null
    // callback means no value is filtered out while parsing.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

namespace {

// The two-character escape of a byte in a JSON string, or nothing: other
// control characters take \u00XX, every other byte stands for itself.
std::string_view short_escape(unsigned char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return {};
    }
}

constexpr std::size_t unicode_escape_size = 6;

void append_escaped_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        if (const auto escape = short_escape(c); !escape.empty()) {
            out += escape;
        } else if (c < 0x20) {
            // The extra byte is room for the NUL that snprintf writes after the six characters.
            char buffer[unicode_escape_size + 1];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

// Must agree byte for byte with append_escaped_string; it starts at 2 for the quotes. The text a"b
// followed by a newline counts 2 + 1 + 2 + 1 + 2 = 8.
std::size_t escaped_string_size(std::string_view text) {
    std::size_t size = 2;
    for (unsigned char c : text) {
        if (const auto escape = short_escape(c); !escape.empty())
            size += escape.size();
        else
            size += c < 0x20 ? unicode_escape_size : 1;
    }
    return size;
}

}  // namespace

void append_json_text(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            out += float_text(value.get<double>());
            break;
        case Json::value_t::string:
            append_escaped_string(out, value.get_ref<const std::string&>());
            break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            // Recursion goes as deep as the nesting, which parse_json bounds for parsed input.
            for (const auto& element : value) {
                if (!first) out.push_back(',');
                first = false;
                append_json_text(out, element);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            // nlohmann's object is a std::map, so items() yields members in sorted key order.
            for (const auto& [key, member] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                append_escaped_string(out, key);
                out.push_back(':');
                append_json_text(out, member);
            }
            out.push_back('}');
            break;
        }
        // These have no JSON text and are written as null; scalar_text_size counts 4 for them so
        // the two agree.
        case Json::value_t::binary:
        case Json::value_t::discarded:
            out += "null";
            break;
    }
}

namespace {

std::size_t integer_text_size(const Json& value) {
    // 24 bytes hold the 20 digits of the largest uint64 or the sign and 19 digits of the smallest
    // int64.
    char buffer[24];
    const auto written = value.is_number_unsigned()
                             ? std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>())
                             : std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>());
    return static_cast<std::size_t>(written.ptr - buffer);
}

std::size_t scalar_text_size(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            // The lengths of true and false.
            return value.get<bool>() ? 4 : 5;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return integer_text_size(value);
        case Json::value_t::number_float:
            return float_text(value.get<double>()).size();
        case Json::value_t::string:
            return escaped_string_size(value.get_ref<const std::string&>());
        default:
            return 4;  // null, as binary and discarded values are written too
    }
}

// The brackets, and a comma between members.
std::size_t container_frame_size(const Json& value) { return value.empty() ? 2 : value.size() + 1; }

}  // namespace

// Adds up the same pieces append_json_text writes: each member name as an escaped string plus its
// colon, each container's brackets and commas, and each scalar's text. For {"a":[1,2]} this gives
// 2 (object frame) + 4 ("a" and colon) + 3 (array frame) + 1 + 1 = 11, the length of the text.
std::size_t json_text_size(const Json& value, std::size_t stop_after) {
    std::size_t size = 0;
    for_each_value(value, [&](const Json& visited, const std::string* key) {
        if (key != nullptr) size += escaped_string_size(*key) + 1;
        size += visited.is_structured() ? container_frame_size(visited) : scalar_text_size(visited);
        // Returning false ends for_each_value, so the partial sum returned already exceeds
        // stop_after.
        return size <= stop_after;
    });
    return size;
}

std::string json_string_literal(std::string_view text) {
    std::string out;
    append_escaped_string(out, text);
    return out;
}

std::string json_text(const Json& value) {
    std::string out;
    append_json_text(out, value);
    return out;
}

namespace {

// The shortest digits that read back to the same double, and where the
// decimal point sits among them: value = 0.d1d2d3... * 10^point.
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    // For 1234.5 the digits are 12345 and point is 4, since 0.12345 * 10^4 = 1234.5.
    int point = 0;
};

std::optional<ShortestDigits> shortest_digits(double value) {
    char buffer[64];
    // Scientific format with no precision gives the shortest digits that read back to the same
    // double; 1234.5 comes out as 1.2345e+03.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    ShortestDigits result;
    if (text.front() == '-') {
        result.negative = true;
        text.remove_prefix(1);
    }
    const auto e_pos = text.find('e');
    for (char c : text.substr(0, e_pos))
        if (c != '.') result.digits.push_back(c);
    int exponent = 0;
    std::string_view exponent_text = text.substr(e_pos + 1);
    // from_chars does not accept a leading plus, so it is dropped first.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // d.ddd * 10^e equals 0.dddd * 10^(e+1), hence the plus one; 1.2345e+03 gives point 4.
    result.point = exponent + 1;
    return result;
}

// Digits laid out without an exponent: zeros fill up to the decimal point or
// between it and the digits.
std::string plain_layout(const ShortestDigits& number, bool keep_fraction) {
    const auto& digits = number.digits;
    const int length = static_cast<int>(digits.size());
    const int point = number.point;
    std::string out = number.negative ? "-" : "";
    // Digits 15 with point 3 give 150, and with keep_fraction 150.0.
    if (point >= length) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        if (keep_fraction) out += ".0";
    } else if (point > 0) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(point));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    }
    return out;
}

}  // namespace

std::string float_text(double value) {
    if (!std::isfinite(value)) return "null";
    // Zero is handled before shortest_digits, and the sign bit keeps -0.0 apart from 0.0.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    const auto number = shortest_digits(value);
    if (!number) return "null";
    // Plain decimal notation for moderate magnitudes, scientific beyond, the
    // way JSON writers that always keep a fraction or exponent lay it out.
    if (number->point <= 16 && number->point > -5) return plain_layout(*number, /*keep_fraction=*/true);
    std::string out = number->negative ? "-" : "";
    out.push_back(number->digits[0]);
    if (number->digits.size() > 1) {
        out.push_back('.');
        out += number->digits.substr(1);
    }
    out.push_back('e');
    // The exponent is point minus one, which undoes the shift in shortest_digits. It has no plus
    // sign and no padding, so 1e21 is written as such.
    out += std::to_string(number->point - 1);
    return out;
}

std::string plain_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    const auto number = shortest_digits(value);
    if (!number) return "NaN";
    return plain_layout(*number, /*keep_fraction=*/false);
}

namespace {

enum class NumberKind { NonNegativeInteger, NegativeInteger, Float };

// A signed integer that is not negative counts as NonNegativeInteger, so signed 5 and unsigned 5
// compare equal.
NumberKind number_kind(const Json& value) {
    if (value.is_number_float()) return NumberKind::Float;
    if (value.is_number_unsigned()) return NumberKind::NonNegativeInteger;
    return value.get<std::int64_t>() < 0 ? NumberKind::NegativeInteger : NumberKind::NonNegativeInteger;
}

bool numbers_equal(const Json& left, const Json& right) {
    const NumberKind kind = number_kind(left);
    if (kind != number_kind(right)) return false;
    switch (kind) {
        case NumberKind::Float:
            return left.get<double>() == right.get<double>();
        case NumberKind::NegativeInteger:
            return left.get<std::int64_t>() == right.get<std::int64_t>();
        case NumberKind::NonNegativeInteger:
            // Both sides are non-negative here, so reading either storage as uint64 gives its true
            // value.
            return left.get<std::uint64_t>() == right.get<std::uint64_t>();
    }
    return false;
}

}  // namespace

bool json_equal(const Json& left, const Json& right) {
    // Numbers are handled before the type check because number_integer and number_unsigned holding
    // the same value differ in type().
    if (left.is_number() && right.is_number()) return numbers_equal(left, right);
    if (left.type() != right.type()) return false;
    switch (left.type()) {
        case Json::value_t::array: {
            if (left.size() != right.size()) return false;
            for (std::size_t i = 0; i < left.size(); ++i)
                if (!json_equal(left[i], right[i])) return false;
            return true;
        }
        case Json::value_t::object: {
            if (left.size() != right.size()) return false;
            // Both objects are sorted maps of equal size, so stepping through them together pairs
            // members by position in key order.
            auto l = left.begin();
            auto r = right.begin();
            for (; l != left.end(); ++l, ++r)
                if (l.key() != r.key() || !json_equal(l.value(), r.value())) return false;
            return true;
        }
        default:
            // Null, boolean, string and binary values fall back to nlohmann's own equality.
            return left == right;
    }
}

std::string json_debug(const Json& value) { return json_text(value); }

}  // namespace vexmoor::platform
