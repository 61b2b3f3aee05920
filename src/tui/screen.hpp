#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/style.hpp"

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
struct Cell {
    std::string symbol = " ";
    Style style;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The picture of one frame in memory: the widgets draw into it, the terminal
// compares it with the frame before and writes the cells that changed.
class Screen {
public:
    Screen(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect area() const { return {0, 0, width_, height_}; }

    const Cell& at(int x, int y) const { return cells_[index(x, y)]; }
    // Sets one cell; outside the screen nothing happens.
    void set(int x, int y, std::string symbol, Style style);
    // Changes the style of one cell and keeps its symbol.
    void set_style(int x, int y, Style style);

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
