#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::tui {

// One character as the screen holds it: its UTF-8 bytes (a base character and
// any combining marks after it) and the columns it takes (1, or 2 for a wide
// character).
struct Glyph {
    std::string symbol;
    int width = 1;
};

// Splits text into glyphs. Bytes that are not UTF-8 become U+FFFD, and
// control characters never reach the terminal: line feeds and tabs become a
// blank, every other one U+FFFD. A character of no width joins the glyph
// before it (and is dropped at the start of the text).
std::vector<Glyph> glyphs_of(std::string_view text);

// The number of columns the text takes on the screen.
int display_width(std::string_view text);

// The code points of well-formed UTF-8 (as glyphs_of leaves it).
std::u32string code_points_of(std::string_view text);

}  // namespace vexmoor::tui
