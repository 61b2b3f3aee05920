/*
 * Draws a single-line frame around an area of a Screen, then writes its title over the top edge.
 * The right and bottom edges and their corners are drawn only when the area is wider or taller
 * than one cell, so they never overwrite the top-left corner or the top edge.
 */
#include "tui/block.hpp"

namespace vexmoor::tui {

namespace {

constexpr Symbol horizontal = "─";
constexpr Symbol vertical = "│";
constexpr Symbol top_left = "┌";
constexpr Symbol top_right = "┐";
constexpr Symbol bottom_left = "└";
constexpr Symbol bottom_right = "┘";

}  // namespace

void Block::render(Screen& screen, Rect area) const {
    if (area.empty()) return;
    const int last_x = area.right() - 1;
    const int last_y = area.bottom() - 1;
    screen.fill(area.x + 1, area.y, area.width - 2, horizontal, {});
    if (last_y > area.y) screen.fill(area.x + 1, last_y, area.width - 2, horizontal, {});
    for (int y = area.y + 1; y < last_y; ++y) {
        screen.set(area.x, y, vertical, {});
        if (last_x > area.x) screen.set(last_x, y, vertical, {});
    }
    screen.set(area.x, area.y, top_left, {});
    if (last_x > area.x) screen.set(last_x, area.y, top_right, {});
    if (last_y > area.y) {
        screen.set(area.x, last_y, bottom_left, {});
        if (last_x > area.x) screen.set(last_x, last_y, bottom_right, {});
    }
    // Written last, so it covers the top edge. A width of 10 leaves the 8 columns between the
    // corners.
    screen.put(area.x + 1, area.y, title_, {}, area.width - 2);
}

}  // namespace vexmoor::tui
