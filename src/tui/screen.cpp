#include "tui/screen.hpp"

#include <algorithm>
#include <utility>

#include "tui/cells.hpp"

namespace vexmoor::tui {

Rect Rect::inner(int margin) const {
    const int shrunk_width = std::max(0, width - 2 * margin);
    const int shrunk_height = std::max(0, height - 2 * margin);
    return {x + std::min(margin, width), y + std::min(margin, height), shrunk_width, shrunk_height};
}

Screen::Screen(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

void Screen::set(int x, int y, std::string symbol, Style style) {
    if (!contains(x, y)) return;
    auto& cell = cells_[index(x, y)];
    cell.symbol = std::move(symbol);
    cell.style = style;
}

void Screen::set_style(int x, int y, Style style) {
    if (contains(x, y)) cells_[index(x, y)].style = style;
}

int Screen::put(int x, int y, std::string_view text, Style style, int max_width) {
    if (y < 0 || y >= height_) return 0;
    const int limit = std::min(x + max_width, width_);
    int column = x;
    for (auto& glyph : glyphs_of(text)) {
        if (column + glyph.width > limit) break;
        set(column, y, std::move(glyph.symbol), style);
        for (int covered = 1; covered < glyph.width; ++covered) set(column + covered, y, "", style);
        column += glyph.width;
    }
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
    for (int x = 0; x < width_; ++x) text += at(x, y).symbol;
    return text;
}

std::vector<std::string> Screen::rows_text() const {
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) rows.push_back(row_text(y));
    return rows;
}

}  // namespace vexmoor::tui
