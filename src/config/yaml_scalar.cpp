/*
 * Resolves plain YAML scalars by the core schema and describes nodes for error messages. A scalar
 * is resolved only when it is plain and not tagged as a string; any other scalar is text.
 * resolve_scalar tries, in order, null words, boolean words, integers, the .inf and .nan forms,
 * and decimal floats, and anything left over is a string. Integers may be decimal or prefixed 0x,
 * 0o or 0b, and are accumulated in 128 bits. Floats are parsed in the C locale. describe_node
 * turns the result into the wording used in "invalid type" and "invalid value" errors.
 */
#include "config/yaml_scalar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <locale.h>

#include "platform/hex.hpp"
#include "platform/json.hpp"

namespace vexmoor::config::yaml {

namespace {

using Wide = unsigned __int128;

constexpr std::string_view string_tag = "tag:yaml.org,2002:str";

// The str tag keeps even a plain scalar as text, so a str-tagged 42 stays a string. Other explicit
// tags do not stop resolution.
bool is_plain_untyped(const Document& document, const Node& node) {
    return node.kind == NodeKind::Scalar && node.style == ScalarStyle::Plain &&
           document.tag(node) != string_tag;
}

// Empty text counts as null, so a key with nothing after it resolves to Null.
bool is_null_word(std::string_view text) {
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

enum class Sign { NonNegative, Negative };

// Digits are pushed least significant first, then reversed together with the sign: magnitude 123,
// Negative builds "321-", then "-123". The do-while makes a magnitude of zero give "0".
std::string wide_decimal(Wide magnitude, Sign sign) {
    std::string text;
    do {
        text.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (sign == Sign::Negative) text.push_back('-');
    std::reverse(text.begin(), text.end());
    return text;
}

// Parsing is independent of the process locale, which the terminal view may
// have set to one with a decimal comma.
double parse_c_double(const std::string& text) {
    // The locale is created on the first call and reused afterwards, so "1.5" parses with a point
    // whatever LC_NUMERIC is.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, c_locale);
}

struct IntegerText {
    bool negative = false;
    bool decimal = true;
    bool overflow = false;  // more than 128 bits
    Wide magnitude = 0;
};

std::optional<IntegerText> parse_integer(std::string_view text) {
    IntegerText result;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        result.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned radix = 10;
    // A prefix needs at least one digit after it, so "0x" alone falls to the leading-zero check
    // and is refused. A sign may come before a prefix: "-0x10" is negative sixteen.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
        radix = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
        text.remove_prefix(2);
        result.decimal = false;
    } else if (text.size() > 1 && text[0] == '0') {
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    constexpr Wide max_wide = ~Wide{0};
    for (char c : text) {
        const auto digit_value = platform::hex_digit_value(c);
        // A digit at or above the radix makes the text a non-integer, for example the 9 in "0o19".
        if (!digit_value || *digit_value >= radix) return std::nullopt;
        const unsigned digit = *digit_value;
        // After an overflow, the remaining characters are still checked, so a bad digit later in
        // the text still makes it a non-integer.
        if (result.overflow) continue;
        const auto wide_radix = static_cast<Wide>(radix);
        // Tests before multiplying. magnitude * radix + digit fits exactly when magnitude <= (max
        // - digit) / radix.
        if (result.magnitude > (max_wide - static_cast<Wide>(digit)) / wide_radix)
            result.overflow = true;
        else
            result.magnitude = result.magnitude * wide_radix + static_cast<Wide>(digit);
    }
    return result;
}

bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal number with a fraction or an exponent, optionally signed.
bool is_decimal_float(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const auto exponent_at = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, exponent_at);
    const bool has_exponent = exponent_at != std::string_view::npos;
    if (has_exponent) {
        std::string_view exponent = text.substr(exponent_at + 1);
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-'))
            exponent.remove_prefix(1);
        if (exponent.empty() || !all_digits(exponent)) return false;
    }
    const auto point = mantissa.find('.');
    // Without a point, the text needs an exponent: "1e5" is a float. Plain digits never reach here
    // as floats, because integers are tried first.
    if (point == std::string_view::npos) return has_exponent && !mantissa.empty() && all_digits(mantissa);
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = mantissa.substr(point + 1);
    if (!all_digits(whole) || !all_digits(fraction)) return false;
    // "1." and ".5" are accepted, "." alone is refused, and "e5" fails because its mantissa is
    // empty.
    return !whole.empty() || !fraction.empty();
}

std::optional<double> special_float(std::string_view text) {
    constexpr std::array<std::string_view, 3> infinities = {".inf", ".Inf", ".INF"};
    constexpr std::array<std::string_view, 3> not_numbers = {".nan", ".NaN", ".NAN"};
    // The NaN words are matched before the sign is removed, so "-.nan" is not NaN and resolves as
    // a string.
    for (auto word : not_numbers)
        if (text == word) return std::numeric_limits<double>::quiet_NaN();
    double sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    for (auto word : infinities)
        if (text == word) return sign * std::numeric_limits<double>::infinity();
    return std::nullopt;
}

ResolvedScalar string_scalar() { return ResolvedScalar{}; }

ResolvedScalar float_scalar(double value) {
    ResolvedScalar result;
    result.kind = ResolvedScalar::Kind::Float;
    result.float_value = value;
    return result;
}

std::optional<ResolvedScalar> integer_scalar(std::string_view text) {
    const auto integer = parse_integer(text);
    if (!integer) return std::nullopt;
    constexpr Wide u64_max = std::numeric_limits<std::uint64_t>::max();
    constexpr Wide i64_magnitude = Wide{1} << 63;
    constexpr Wide i128_magnitude = Wide{1} << 127;
    // A positive magnitude up to 2^128 - 1 fits, and a negative one up to 2^127 fits. So -2^127 is
    // a WideInteger, while -(2^127 + 1) is too wide.
    const bool too_wide = integer->overflow || (integer->negative && integer->magnitude > i128_magnitude);
    if (too_wide) {
        // Beyond 128 bits a decimal integer is read as a floating-point number.
        if (!integer->decimal) return string_scalar();
        return float_scalar(parse_c_double(std::string(text)));
    }
    ResolvedScalar result;
    // "-0" reads as the unsigned value 0.
    if (!integer->negative || integer->magnitude == 0) {
        if (integer->magnitude <= u64_max) {
            result.kind = ResolvedScalar::Kind::Unsigned;
            result.unsigned_value = static_cast<std::uint64_t>(integer->magnitude);
            return result;
        }
        result.kind = ResolvedScalar::Kind::WideInteger;
        result.wide_decimal = wide_decimal(integer->magnitude, Sign::NonNegative);
        return result;
    }
    // Magnitudes up to 2^63 fit, because -2^63 is representable. The negation is done in 128 bits,
    // so it cannot overflow: "-9223372036854775808" reads as Signed.
    if (integer->magnitude <= i64_magnitude) {
        result.kind = ResolvedScalar::Kind::Signed;
        result.signed_value = static_cast<std::int64_t>(-static_cast<__int128>(integer->magnitude));
        return result;
    }
    // Beyond that, the value is kept as text: "-9223372036854775809" becomes the WideInteger
    // "-9223372036854775809".
    result.kind = ResolvedScalar::Kind::WideInteger;
    result.wide_decimal = wide_decimal(integer->magnitude, Sign::Negative);
    return result;
}

// Rust-like debug quoting: the text in double quotes, with quotes,
// backslashes and control characters escaped.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out.push_back(static_cast<char>(c));
        }
    }
    out += '"';
    return out;
}

std::string float_description(double value) {
    std::string text = platform::plain_decimal(value);
    // A finite value whose text lacks a point gets ".0", so that it still reads as a
    // floating-point number. Infinities and NaN are left as they are.
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

bool is_null_scalar(const Document& document, const Node& node) {
    return is_plain_untyped(document, node) && is_null_word(document.content(node));
}

bool is_empty_scalar(const Document& document, const Node& node) {
    return is_plain_untyped(document, node) && node.length == 0;
}

ResolvedScalar resolve_scalar(const Document& document, const Node& node) {
    // Non-plain and str-tagged scalars are strings without their text being inspected.
    if (!is_plain_untyped(document, node)) return string_scalar();
    const std::string_view text = document.content(node);
    ResolvedScalar result;
    if (is_null_word(text)) {
        result.kind = ResolvedScalar::Kind::Null;
        return result;
    }
    // Only these six spellings are booleans, so "yes" and "on" stay strings.
    if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" ||
        text == "FALSE") {
        result.kind = ResolvedScalar::Kind::Boolean;
        result.boolean = text.front() == 't' || text.front() == 'T';
        return result;
    }
    // The order matters: integers come before floats, so "10" is Unsigned rather than Float, and
    // the special words are matched before the decimal-float check.
    if (auto integer = integer_scalar(text)) return *integer;
    if (auto special = special_float(text)) return float_scalar(*special);
    if (is_decimal_float(text)) return float_scalar(parse_c_double(std::string(text)));
    return string_scalar();
}

std::string describe_node(const Document& document, const Node& node) {
    // Collections are described by their kind alone, without their contents.
    if (node.kind == NodeKind::Sequence) return "sequence";
    if (node.kind == NodeKind::Mapping) return "map";
    const ResolvedScalar resolved = resolve_scalar(document, node);
    switch (resolved.kind) {
        case ResolvedScalar::Kind::Null:
            return "unit value";
        case ResolvedScalar::Kind::Boolean:
            return fmt::format("boolean `{}`", resolved.boolean);
        case ResolvedScalar::Kind::Unsigned:
            return fmt::format("integer `{}`", resolved.unsigned_value);
        case ResolvedScalar::Kind::Signed:
            return fmt::format("integer `{}`", resolved.signed_value);
        case ResolvedScalar::Kind::WideInteger:
            return fmt::format("integer `{}`", resolved.wide_decimal);
        case ResolvedScalar::Kind::Float:
            return fmt::format("floating point `{}`", float_description(resolved.float_value));
        case ResolvedScalar::Kind::String:
            break;
    }
    // Strings are shown debug-quoted: the text abc is described as string "abc".
    return "string " + debug_quoted(document.content(node));
}

}  // namespace vexmoor::config::yaml
