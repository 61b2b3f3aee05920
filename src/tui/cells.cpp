#include "tui/cells.hpp"

#include <array>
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
    // Printable ASCII, by far the most of what the view shows.
    if (code_point < 0x7F) return 1;
    const int width = ::wcwidth(static_cast<wchar_t>(code_point));
    if (width < 0) return 1;
    return width > 2 ? 2 : width;
}

bool is_printable_ascii(char byte) { return byte >= 0x20 && byte < 0x7F; }

// Copied from a constant rather than built on each call, which would stall
// the copy on the bytes just written.
constexpr auto ascii_symbols = [] {
    std::array<Symbol, 0x80> symbols{};
    for (std::size_t code = 0x20; code < 0x7F; ++code) {
        const char byte = static_cast<char>(code);
        symbols[code] = Symbol(std::string_view(&byte, 1));
    }
    return symbols;
}();

}  // namespace

bool GlyphReader::next() {
    // Most text is printable ASCII; a character with an ASCII byte after it
    // has no marks to take.
    if (!rest_.empty() && is_printable_ascii(rest_[0]) &&
        (rest_.size() == 1 || static_cast<unsigned char>(rest_[1]) < 0x80)) {
        symbol_ = &ascii_symbols[static_cast<std::size_t>(rest_[0])];
        width_ = 1;
        rest_.remove_prefix(1);
        return true;
    }
    built_ = {};
    symbol_ = &built_;
    std::string bytes;
    while (!rest_.empty()) {
        const auto decoded = decode_one(rest_);
        const char32_t code_point = printable(decoded.code_point);
        const int width = columns_of(code_point);
        if (width != 0 && !built_.empty()) return true;
        rest_.remove_prefix(decoded.length);
        // A mark joins the character before it; at the start it has none.
        if (width == 0 && built_.empty()) continue;
        bytes.clear();
        platform::append_utf8(bytes, code_point);
        if (width == 0) {
            built_.append(bytes);
        } else {
            built_ = Symbol(bytes);
            width_ = width;
        }
    }
    return !built_.empty();
}

std::vector<Glyph> glyphs_of(std::string_view text) {
    std::vector<Glyph> glyphs;
    GlyphReader reader(text);
    while (reader.next()) glyphs.push_back({reader.symbol(), reader.width()});
    return glyphs;
}

int display_width(std::string_view text) {
    int width = 0;
    GlyphReader reader(text);
    while (reader.next()) width += reader.width();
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
