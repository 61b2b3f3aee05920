#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/symbol.hpp"

namespace vexmoor::tui {

// One grapheme cluster as the screen holds it: its UTF-8 bytes (a base
// character and what combines with it) and the columns it takes (1, or 2 for
// a wide character).
struct Glyph {
    Symbol symbol;
    int width = 1;
};

// Reads the glyphs of a text one after the other, as glyphs_of gives them,
// without building them all.
class GlyphReader {
public:
    explicit GlyphReader(std::string_view text) : rest_(text) {}
    GlyphReader(const GlyphReader&) = delete;
    GlyphReader& operator=(const GlyphReader&) = delete;

    // Moves on to the next glyph; false at the end of the text.
    bool next();
    // The glyph reached, valid until the next call of next().
    const Symbol& symbol() const { return *symbol_; }
    int width() const { return width_; }

private:
    // Adds a code point of the text to the glyph being built; false where
    // it begins the next glyph.
    bool add(char32_t code_point);

    std::string_view rest_;
    Symbol built_;
    const Symbol* symbol_ = &built_;
    int width_ = 1;
    // Where the grapheme cluster of the glyph being built stands.
    char32_t previous_ = 0;
    std::int32_t cluster_state_ = 0;
};

// Splits text into grapheme clusters, measured whatever the process locale.
// Bytes that are not UTF-8 become U+FFFD. What terminals would act on, or
// draw each in their own way, never reaches them: line feeds and tabs become
// a blank; joiners, presentation selectors and a skin tone after an emoji are
// left out, so that each emoji takes a cell of its own; every other control
// or format character becomes U+FFFD. A mark with nothing before it to
// combine with is dropped.
std::vector<Glyph> glyphs_of(std::string_view text);

// The number of columns the text takes on the screen.
int display_width(std::string_view text);

// The code points of well-formed UTF-8 (as glyphs_of leaves it).
std::u32string code_points_of(std::string_view text);

}  // namespace vexmoor::tui
