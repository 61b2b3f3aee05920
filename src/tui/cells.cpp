#include "tui/cells.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <utf8proc.h>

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

const utf8proc_property_t& properties_of(char32_t code_point) {
    return *utf8proc_get_property(static_cast<utf8proc_int32_t>(code_point));
}

// The joiners decide whether a terminal draws their neighbours as one glyph,
// and terminals decide that each in its own way; the presentation selectors
// pick an emoji or a text glyph, which some terminals draw a column wider
// than others. Without them every terminal draws the same columns.
bool is_left_out(char32_t code_point) {
    return code_point == 0x200C || code_point == 0x200D || code_point == 0xFE0E || code_point == 0xFE0F;
}

// What the view shows for one code point of outside text; nothing where it
// leaves it out. Control and format characters never reach the terminal,
// which would act on them (an escape, a bidi override) or draw them in a
// width of its own (a zero-width space): line feeds and tabs become a blank,
// every other one U+FFFD.
std::optional<char32_t> shown_as(char32_t code_point) {
    if (code_point == U'\n' || code_point == U'\t' || code_point == U'\r') return U' ';
    if (is_control(code_point)) return replacement;
    if (is_left_out(code_point)) return std::nullopt;
    if (properties_of(code_point).category == UTF8PROC_CATEGORY_CF) return replacement;
    return code_point;
}

// A skin tone after an emoji is drawn in one glyph with it by some terminals
// and as a swatch of its own by others (tmux, xterm, VTE); left out, the
// emoji takes two columns on all of them. Alone it is a glyph of its own.
bool is_skin_tone(char32_t code_point) { return code_point >= 0x1F3FB && code_point <= 0x1F3FF; }

// Columns of a shown code point, whatever the process locale: utf8proc's
// widths, but for where the C library's tables, and so the terminals that
// draw code point by code point, differ from them: a spacing mark takes a
// column of its own, the vowel and final of a Hangul syllable none.
int columns_of(const utf8proc_property_t& properties) {
    if (properties.category == UTF8PROC_CATEGORY_MC) return 1;
    if (properties.boundclass == UTF8PROC_BOUNDCLASS_V || properties.boundclass == UTF8PROC_BOUNDCLASS_T)
        return 0;
    return static_cast<int>(properties.charwidth);
}

// A cell takes one or two columns.
constexpr int widest_cell = 2;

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
    // has nothing to combine with.
    if (!rest_.empty() && is_printable_ascii(rest_[0]) &&
        (rest_.size() == 1 || static_cast<unsigned char>(rest_[1]) < 0x80)) {
        symbol_ = &ascii_symbols[static_cast<unsigned char>(rest_[0])];
        width_ = 1;
        rest_.remove_prefix(1);
        return true;
    }
    built_ = {};
    symbol_ = &built_;
    width_ = 0;
    cluster_state_ = 0;
    while (!rest_.empty()) {
        const auto decoded = decode_one(rest_);
        if (!add(decoded.code_point)) break;
        rest_.remove_prefix(decoded.length);
    }
    return !built_.empty();
}

bool GlyphReader::add(char32_t code_point) {
    const auto shown = shown_as(code_point);
    if (!shown) return true;
    const int columns = columns_of(properties_of(*shown));
    std::string bytes;
    platform::append_utf8(bytes, *shown);
    if (built_.empty()) {
        // A mark with no character before it has nothing to combine with.
        if (columns == 0) return true;
        built_ = Symbol(bytes);
        width_ = columns;
        previous_ = *shown;
        return true;
    }
    if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous_),
                                         static_cast<utf8proc_int32_t>(*shown), &cluster_state_))
        return false;
    previous_ = *shown;
    if (is_skin_tone(*shown)) return true;
    // A character with columns of its own that the cell has no room for
    // takes the next cell, as a terminal would draw it; a mark beyond the
    // room is left out.
    if (columns > 0 && (width_ + columns > widest_cell || !built_.has_room_for(bytes))) return false;
    built_.append(bytes);
    width_ += columns;
    return true;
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
