#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::extractors {

struct DecodedCodePoint {
    char32_t code_point = 0;
    std::size_t length = 0;
};

// Decodes the UTF-8 sequence starting at `position`; nullopt for anything
// that is not a well-formed sequence of a Unicode scalar value (overlong
// forms, surrogates, truncated or stray bytes).
std::optional<DecodedCodePoint> decode_utf8(std::string_view text, std::size_t position);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace vexmoor::extractors
