/*
 * Decodes the escapes of JSON strings. code_unit reads four hexadecimal digits, and
 * read_unicode_escape joins a high and a low surrogate into one code point, reporting the fault
 * and the position where reading stopped.
 */
#include "platform/json_escape.hpp"

#include "platform/hex.hpp"

namespace vexmoor::platform {

namespace {

constexpr std::size_t digit_count = 4;

bool is_high_surrogate(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

error::unexpected<UnicodeEscapeFailure> failure(UnicodeEscapeFault fault, std::size_t at) {
    return error::unexpected(UnicodeEscapeFailure{fault, at});
}

// The end of the text is checked before each of the four digits, so truncated text reports
// EndOfText at the first missing position.
error::expected<char32_t, UnicodeEscapeFailure> code_unit(std::string_view text, std::size_t digits) {
    char32_t unit = 0;
    for (std::size_t at = digits; at < digits + digit_count; ++at) {
        if (at >= text.size()) return failure(UnicodeEscapeFault::EndOfText, at);
        const auto digit = hex_digit_value(text[at]);
        if (!digit) return failure(UnicodeEscapeFault::NotHexDigit, at);
        unit = unit * 16 + *digit;
    }
    return unit;
}

}  // namespace

std::optional<char> escaped_character(char letter) {
    switch (letter) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case '/':
        case '\\':
            return letter;
        default:
            return std::nullopt;
    }
}

error::expected<UnicodeEscape, UnicodeEscapeFailure> read_unicode_escape(std::string_view text,
                                                                         std::size_t digits) {
    const auto first = code_unit(text, digits);
    if (!first) return error::unexpected(first.error());
    const std::size_t first_end = digits + digit_count;
    // A low half cannot open a pair, so it fails at once, with the position just past its digits.
    if (is_low_surrogate(*first)) return failure(UnicodeEscapeFault::LoneLowSurrogate, first_end);
    if (!is_high_surrogate(*first)) return UnicodeEscape{*first, first_end};
    // substr clips at the end of the text, so a high half at the very end fails as NoLowEscape
    // instead of reading past it.
    if (text.substr(first_end, 2) != "\\u") return failure(UnicodeEscapeFault::NoLowEscape, first_end);
    const auto second = code_unit(text, first_end + 2);
    if (!second) return error::unexpected(second.error());
    const std::size_t second_end = first_end + 2 + digit_count;
    if (!is_low_surrogate(*second)) return failure(UnicodeEscapeFault::NotLowSurrogate, second_end);
    return UnicodeEscape{0x10000 + ((*first - 0xd800) << 10) + (*second - 0xdc00), second_end};
}

}  // namespace vexmoor::platform
