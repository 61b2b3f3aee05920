#include "tui/cells.hpp"

#include <cwchar>

namespace vexmoor::tui {

namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// One code point from the front of `text`; an ill-formed sequence gives the
// replacement character and consumes one byte.
Decoded decode_one(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {replacement, 1};
    }
    if (text.size() < length) return {replacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return {replacement, 1};
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {replacement, 1};
    return {value, length};
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

bool is_control(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

char32_t printable(char32_t code_point) {
    if (code_point == U'\n' || code_point == U'\t' || code_point == U'\r') return U' ';
    return is_control(code_point) ? replacement : code_point;
}

// Columns of a printable character as the C library sees it under the
// current locale; one where it does not know the character.
int columns_of(char32_t code_point) {
    const int width = ::wcwidth(static_cast<wchar_t>(code_point));
    if (width < 0) return 1;
    return width > 2 ? 2 : width;
}

}  // namespace

std::vector<Glyph> glyphs_of(std::string_view text) {
    std::vector<Glyph> glyphs;
    glyphs.reserve(text.size());
    while (!text.empty()) {
        const auto decoded = decode_one(text);
        text.remove_prefix(decoded.length);
        const char32_t code_point = printable(decoded.code_point);
        const int width = columns_of(code_point);
        if (width == 0) {
            if (!glyphs.empty()) append_utf8(glyphs.back().symbol, code_point);
            continue;
        }
        Glyph glyph{.symbol = {}, .width = width};
        append_utf8(glyph.symbol, code_point);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

int display_width(std::string_view text) {
    int width = 0;
    for (const auto& glyph : glyphs_of(text)) width += glyph.width;
    return width;
}

std::u32string code_points_of(std::string_view text) {
    std::u32string out;
    while (!text.empty()) {
        const auto decoded = decode_one(text);
        text.remove_prefix(decoded.length);
        out += decoded.code_point;
    }
    return out;
}

}  // namespace vexmoor::tui
