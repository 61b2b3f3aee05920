/*
 * Draws the items one per row from the area's top until its bottom row.
 */
#include "tui/list.hpp"

namespace vexmoor::tui {

void List::render(Screen& screen, Rect area) const {
    int y = area.y;
    for (const auto& item : items_) {
        if (y >= area.bottom()) return;
        screen.put_line(area.x, y++, item, area.width);
    }
}

}  // namespace vexmoor::tui
