/*
 * Keeps a frame as a row-major grid of cells, indexed y * width + x, with writers that drop
 * whatever falls outside the screen or a given width; row_text reads rows back as text.
 */
#include "tui/screen.hpp"

#include <algorithm>
#include <utility>

#include "tui/cells.hpp"

namespace vexmoor::tui {

Rect Rect::inner(int margin) const {
    const int shrunk_width = std::max(0, width - 2 * margin);
    const int shrunk_height = std::max(0, height - 2 * margin);
    // The offset is capped by the size, so width 3 with margin 5 gives x + 3 and width 0.
    return {x + std::min(margin, width), y + std::min(margin, height), shrunk_width, shrunk_height};
}

// Negative sizes become zero, giving an empty grid.
Screen::Screen(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

void Screen::clear() {
    // A constant, not a temporary: built anew on each pass it would stall
    // every store on the bytes just written.
    static constexpr Cell blank{};
    std::fill(cells_.begin(), cells_.end(), blank);
}

void Screen::fill(int x, int y, int count, const Symbol& symbol, Style style) {
    if (y < 0 || y >= height_) return;
    const int from = std::max(x, 0);
    // A count of zero or less leaves to at or before from, so nothing is written.
    const int to = std::min(x + count, width_);
    const Cell cell{symbol, style};
    for (int column = from; column < to; ++column) cells_[index(column, y)] = cell;
}

int Screen::put(int x, int y, std::string_view text, Style style, int max_width) {
    if (y < 0 || y >= height_) return 0;
    const int limit = std::min(x + max_width, width_);
    int column = x;
    GlyphReader reader(text);
    while (reader.next()) {
        const int width = reader.width();
        // A wide character past the limit ends the text there, even if narrower ones follow.
        if (column + width > limit) break;
        set(column, y, reader.symbol(), style);
        for (int covered = 1; covered < width; ++covered) set(column + covered, y, Symbol(), style);
        column += width;
    }
    // Columns advanced, counting off-screen ones when x is negative.
    return column - x;
}

int Screen::put_line(int x, int y, const Line& line, int max_width) {
    int written = 0;
    for (const auto& span : line.spans)
        written += put(x + written, y, span.text, span.style, max_width - written);
    return written;
}

std::string Screen::row_text(int y) const {
    std::string text;
    for (int x = 0; x < width_; ++x) text += at(x, y).symbol.view();
    return text;
}

std::vector<std::string> Screen::rows_text() const {
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) rows.push_back(row_text(y));
    return rows;
}

}  // namespace vexmoor::tui
