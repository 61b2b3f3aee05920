#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::platform {

struct DecodedCodePoint {
    char32_t code_point = 0;
    std::size_t length = 0;
};

// Decodes the UTF-8 sequence starting at `position`; nullopt for anything
// that is not a well-formed sequence of a Unicode scalar value (overlong
// forms, surrogates, code points past U+10FFFF, truncated or stray bytes) and
// for a position at or past the end.
std::optional<DecodedCodePoint> decode_utf8(std::string_view text, std::size_t position);

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed subsequence replaced by
// U+FFFD.
std::string lossy_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// The longest start of `text` of at most `max_bytes` bytes that does not cut
// a UTF-8 sequence in two.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The text with every control character (C0, DEL and C1) written as an
// escape, so that it cannot steer the terminal it is shown on: "\n", "\r",
// "\t", "\x1b" for the others of C0 and DEL, "\u{9b}" for C1. A byte that
// is not part of well-formed UTF-8 is written as "\xHH" too.
std::string escape_control_characters(std::string_view text);

}  // namespace vexmoor::platform
