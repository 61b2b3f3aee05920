#include "tui/cells.hpp"

#include <cstddef>
#include <cwchar>

#include "platform/utf8.hpp"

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
    const auto decoded = platform::decode_utf8(text, 0);
    if (!decoded) return {replacement, 1};
    return {decoded->code_point, decoded->length};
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
            if (!glyphs.empty()) platform::append_utf8(glyphs.back().symbol, code_point);
            continue;
        }
        Glyph glyph{.symbol = {}, .width = width};
        platform::append_utf8(glyph.symbol, code_point);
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
