#include "tui/block.hpp"

namespace vexmoor::tui {

void Block::render(Screen& screen, Rect area) const {
    if (area.empty()) return;
    const int last_x = area.right() - 1;
    const int last_y = area.bottom() - 1;
    for (int x = area.x + 1; x < last_x; ++x) {
        screen.set(x, area.y, "─", {});
        if (last_y > area.y) screen.set(x, last_y, "─", {});
    }
    for (int y = area.y + 1; y < last_y; ++y) {
        screen.set(area.x, y, "│", {});
        if (last_x > area.x) screen.set(last_x, y, "│", {});
    }
    screen.set(area.x, area.y, "┌", {});
    if (last_x > area.x) screen.set(last_x, area.y, "┐", {});
    if (last_y > area.y) {
        screen.set(area.x, last_y, "└", {});
        if (last_x > area.x) screen.set(last_x, last_y, "┘", {});
    }
    screen.put(area.x + 1, area.y, title_, {}, area.width - 2);
}

}  // namespace vexmoor::tui
