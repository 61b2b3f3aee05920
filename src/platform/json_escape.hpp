#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "error/expected.hpp"

// Reading the escapes of JSON's strings, which JSONPath's string literals
// share. Each reader words the faults its own way and counts positions its
// own way; the reading itself is this one.
namespace vexmoor::platform {

// The character that the one-letter escape `\letter` stands for: \b \f \n
// \r \t \/ \\. The escaped quote is each reader's own: JSON has `\"`, a
// JSONPath literal the quote it is written in.
std::optional<char> escaped_character(char letter);

// The `\uXXXX` escape: a code point outside the Basic Multilingual Plane is
// written as a surrogate pair, two escapes one after the other.

enum class UnicodeEscapeFault {
    EndOfText,         // the text ends within the four digits
    NotHexDigit,       // a character other than a hexadecimal digit among them
    LoneLowSurrogate,  // the low half of a pair, with no high half before it
    NoLowEscape,       // a high half that no `\u` follows
    NotLowSurrogate,   // a high half followed by an escape that is not a low half
};

struct UnicodeEscapeFailure {
    UnicodeEscapeFault fault;
    // Where reading stopped: at the character that is no digit, at the end
    // of the text, or just past the escape that is the wrong half.
    std::size_t at;
};

struct UnicodeEscape {
    char32_t code_point;
    std::size_t end;  // just past the escape, or past the second of a pair
};

// Reads the escape whose four digits start at `digits` in `text` (just past
// its `\u`), with the second escape of a surrogate pair.
error::expected<UnicodeEscape, UnicodeEscapeFailure> read_unicode_escape(std::string_view text,
                                                                         std::size_t digits);

}  // namespace vexmoor::platform
