/*
 * Validates, decodes, repairs, encodes, truncates and escapes UTF-8 text. The readers share scan,
 * which checks one sequence at a position against the well-formed byte ranges and reports either
 * its code point and length or how many bytes one replacement character should cover. decode_utf8
 * and is_valid_utf8 treat any ill-formed sequence as failure, lossy_utf8 uses the ill-formed
 * length to move on, and escape_control_characters builds on decode_utf8.
 */
#include "platform/utf8.hpp"

#include <cstdint>
#include <cstring>

#include "platform/hex.hpp"

namespace vexmoor::platform {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct Sequence {
    char32_t code_point = 0;
    // 0 when the bytes at the position are ill-formed.
    std::size_t length = 0;
    // How many bytes of an ill-formed sequence could begin a well-formed one
    // (at least 1): what one replacement character stands for.
    std::size_t ill_formed_length = 0;
};

// The allowed range of the second byte narrows for the leads whose plain
// range would admit overlong forms, surrogates or values past U+10FFFF.
Sequence scan(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    // An ASCII byte is its own code point and a complete one-byte sequence.
    if (lead < 0x80) return {lead, 1, 0};
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0, 0xC1 and 0xF5 upwards, and lone continuation bytes, fall through to the final
    // branch and are ill-formed on their own.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // E0 requires A0–BF next to rule out overlong forms and ED requires 80–9F to exclude
        // surrogates; likewise F0 requires 90–BF and F4 requires 80–8F.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 0, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A missing or out-of-range byte at index i reports i bytes ill-formed, the lead plus the
        // good continuations before it, so the bad byte is rescanned as a new start: E2 82 41
        // fails at i = 2, one replacement covers E2 82, and 'A' is kept.
        if (at + i >= bytes.size()) return {0, 0, i};
        const unsigned char next = byte(at + i);
        const unsigned char lower = i == 1 ? low : 0x80;
        const unsigned char upper = i == 1 ? high : 0xBF;
        if (next < lower || next > upper) return {0, 0, i};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length, 0};
}

// The caller guarantees eight readable bytes; memcpy avoids an unaligned read, and any high bit
// set in the word marks a non-ASCII byte.
bool all_ascii(const char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

std::optional<DecodedCodePoint> decode_utf8(std::string_view text, std::size_t position) {
    if (position >= text.size()) return std::nullopt;
    const Sequence sequence = scan(text, position);
    if (sequence.length == 0) return std::nullopt;
    return DecodedCodePoint{sequence.code_point, sequence.length};
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Files are mostly ASCII; eight bytes at a time keeps large ones cheap.
        if (at + 8 <= bytes.size() && all_ascii(bytes.data() + at)) {
            at += 8;
            continue;
        }
        // Bytes the fast path skipped are all ASCII, so scanning resumes on a sequence boundary.
        const std::size_t length = scan(bytes, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Sequence sequence = scan(bytes, at);
        // Each ill-formed run becomes one replacement character: a lone FF, or a C3 at the very
        // end, each turns into one.
        if (sequence.length == 0) {
            out += replacement_character;
            at += sequence.ill_formed_length;
        } else {
            out.append(bytes.substr(at, sequence.length));
            at += sequence.length;
        }
    }
    return out;
}

// The encoded length follows the code point's range: U+00E9, below 0x800, becomes C3 A9.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// Backs the cut off while the byte at it is a continuation byte, so a character straddling
// max_bytes is dropped whole: 61 C3 A9 with max 2 finds A9 at index 2, moves to 1 and returns just
// the first byte.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // A sequence has at most three continuation bytes; stray ones further
    // back are not part of one.
    constexpr std::size_t max_continuation_bytes = 3;
    std::size_t cut = max_bytes;
    for (std::size_t backed = 0; backed < max_continuation_bytes && cut > 0; ++backed) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) break;
        --cut;
    }
    return text.substr(0, cut);
}

namespace {

void append_escaped_control(std::string& out, char32_t code_point) {
    switch (code_point) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    const auto byte = static_cast<unsigned char>(code_point);
    out += code_point < 0x80 ? "\\x" : "\\u{";
    append_hex_byte(out, byte, HexCase::Lower);
    if (code_point >= 0x80) out += '}';
}

// C0 controls, DEL and the C1 range 0x80–0x9F.
bool is_control(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7f && code_point < 0xa0);
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t position = 0; position < text.size();) {
        const auto decoded = decode_utf8(text, position);
        // A byte that does not start a well-formed sequence is escaped as \x and two hex digits
        // and skipped alone, so the output holds only escapes and well-formed sequences.
        if (!decoded) {
            out += "\\x";
            append_hex_byte(out, static_cast<unsigned char>(text[position]), HexCase::Lower);
            ++position;
            continue;
        }
        if (is_control(decoded->code_point))
            append_escaped_control(out, decoded->code_point);
        else
            out.append(text, position, decoded->length);
        position += decoded->length;
    }
    return out;
}

}  // namespace vexmoor::platform
