#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tui/screen.hpp"
#include "tui/style.hpp"

namespace vexmoor::tui {

// Whether writing the bottom-right cell is safe: on a terminal that wraps at
// once after the last column, it would scroll the whole screen up a line.
enum class LastCell { Writable, Scrolls };

inline constexpr std::size_t colour_count = static_cast<std::size_t>(Colour::White) + 1;

// The control sequences of one terminal type, as its terminfo entry has them.
struct ControlCodes {
    // Moves the cursor to a column and row, counted from 0.
    std::function<std::string(int x, int y)> move_to;
    // Plain attributes and the terminal's own colours.
    std::string plain;
    // Empty where the terminal has no bold.
    std::string bold;
    // Indexed by Colour; empty entries leave that colour out.
    std::array<std::string, colour_count> foreground;
    std::array<std::string, colour_count> background;
    LastCell last_cell = LastCell::Writable;
};

// Appends to `out` what turns the terminal's picture `shown` into `frame`,
// both of one size: only the cells that differ are written, one write of the
// result shows the whole frame. When anything was written the terminal is
// left with plain attributes and the cursor at the top left.
void write_frame_changes(const Screen& shown, const Screen& frame, const ControlCodes& codes,
                         std::string& out);

// A terminfo string less its padding markers ("$<5>", "$<2*/>"): they tell
// the library's own output routine how long to wait, but the frames bypass
// it, and a terminal shows them as text. Other text is kept as it is.
std::string without_padding(std::string_view capability);

}  // namespace vexmoor::tui
