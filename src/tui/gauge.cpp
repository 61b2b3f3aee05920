/*
 * Paints a horizontal gauge: each row of the area becomes a run of full blocks and then blanks,
 * and the label is centred on the middle row with its colours swapped where it lies over the
 * blocks.
 */
#include "tui/gauge.hpp"

#include <algorithm>
#include <cmath>

#include "tui/cells.hpp"

namespace vexmoor::tui {

namespace {

constexpr Symbol full_block = "█";
constexpr Symbol blank = " ";

}  // namespace

void Gauge::render(Screen& screen, Rect area) const {
    if (area.empty()) return;
    const double ratio = std::clamp(ratio_, 0.0, 1.0);
    const int filled = static_cast<int>(std::floor(ratio * area.width));
    const Style over_filled{
        .foreground = style_.background, .background = style_.foreground, .weight = style_.weight};
    for (int y = area.y; y < area.bottom(); ++y) {
        screen.fill(area.x, y, filled, full_block, style_);
        screen.fill(area.x + filled, y, area.width - filled, blank, style_);
    }

    const int label_y = area.y + area.height / 2;
    const int label_x = area.x + std::max(0, (area.width - display_width(label_)) / 2);
    const int written = screen.put(label_x, label_y, label_, style_, area.right() - label_x);
    // Width 10, ratio 0.5 and a three-column label give filled 5 and label_x 3, so only columns 3
    // and 4 take the swapped colours.
    for (int x = label_x; x < label_x + written && x < area.x + filled; ++x)
        screen.set_style(x, label_y, over_filled);
}

}  // namespace vexmoor::tui
