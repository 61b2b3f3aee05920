#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tui/style.hpp"
#include "tui/symbol.hpp"

namespace vexmoor::tui {

// A rectangle of cells; x grows to the right, y downwards.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    // The rectangle less `margin` cells on every side (never negative).
    Rect inner(int margin) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// One cell of the screen. The cell right of a wide character holds an empty
// symbol: the wide character covers it.
struct alignas(16) Cell {
    Symbol symbol = " ";
    Style style;

    // Byte for byte: cells have no padding, and a symbol's unused bytes are zero.
    friend bool operator==(const Cell& a, const Cell& b) { return std::memcmp(&a, &b, sizeof(Cell)) == 0; }
};
// Cells have no padding, so that they and rows of them compare as bytes; and
// one fits a single aligned 16-byte store, so that painting is cheap.
static_assert(std::has_unique_object_representations_v<Cell>);
static_assert(sizeof(Cell) == 16);

// The picture of one frame in memory: the widgets draw into it, the terminal
// compares it with the frame before and writes the cells that changed.
class Screen {
public:
    Screen(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect area() const { return {0, 0, width_, height_}; }

    const Cell& at(int x, int y) const { return cells_[index(x, y)]; }
    // Blanks every cell.
    void clear();
    // Sets one cell; outside the screen nothing happens.
    void set(int x, int y, const Symbol& symbol, Style style) {
        if (!contains(x, y)) return;
        auto& cell = cells_[index(x, y)];
        cell.symbol = symbol;
        cell.style = style;
    }
    // Sets `count` cells of row `y` from column `x` on; the part outside the
    // screen is left out.
    void fill(int x, int y, int count, const Symbol& symbol, Style style);
    // Changes the style of one cell and keeps its symbol.
    void set_style(int x, int y, Style style) {
        if (contains(x, y)) cells_[index(x, y)].style = style;
    }
    // Whether row `y` holds the same cells here and in `other`, a screen of
    // the same width.
    bool same_row(const Screen& other, int y) const {
        if (width_ == 0) return true;
        return std::memcmp(&cells_[index(0, y)], &other.cells_[index(0, y)],
                           static_cast<std::size_t>(width_) * sizeof(Cell)) == 0;
    }

    // Writes text from (x, y) within `max_width` columns; a wide character
    // that does not fit whole is left out. Gives the columns written.
    int put(int x, int y, std::string_view text, Style style, int max_width);
    // The same for each span of a line, one after the other.
    int put_line(int x, int y, const Line& line, int max_width);

    // The text of one row (wide characters once, trailing blanks kept).
    std::string row_text(int y) const;
    std::vector<std::string> rows_text() const;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    int width_;
    int height_;
    std::vector<Cell> cells_;
};

}  // namespace vexmoor::tui
