/*
 * Splits an area into stacked parts: heights_for settles each part's wanted height from the
 * constraints, and split_vertically lays the parts top down, clamping each to the rows the area
 * still has.
 */
#include "tui/layout.hpp"

#include <algorithm>
#include <cstddef>

namespace vexmoor::tui {

namespace {

int fixed_rows(const std::vector<Constraint>& constraints) {
    int rows = 0;
    for (const auto& constraint : constraints)
        if (constraint.kind == Constraint::Kind::Length) rows += std::max(0, constraint.rows);
    return rows;
}

// The rows each part would get on an area tall enough for the fixed parts.
std::vector<int> heights_for(const std::vector<Constraint>& constraints, int available) {
    // Height 10 with length 3, min 2, length 4 leaves 3 spare rows after the fixed 7, so the min
    // part gets 2 and then the last 1, giving 3, 3, 4.
    int flexible_left = std::max(0, available - fixed_rows(constraints));
    std::vector<int> heights;
    std::vector<std::size_t> flexible;
    for (const auto& constraint : constraints) {
        const int rows = std::max(0, constraint.rows);
        switch (constraint.kind) {
            case Constraint::Kind::Length:
                heights.push_back(rows);
                break;
            case Constraint::Kind::Min: {
                const int given = std::min(rows, flexible_left);
                flexible_left -= given;
                flexible.push_back(heights.size());
                heights.push_back(given);
                break;
            }
        }
    }
    // With no min part the spare rows go to no part, and the parts end above the area's bottom.
    if (!flexible.empty()) heights[flexible.front()] += flexible_left;
    return heights;
}

}  // namespace

std::vector<Rect> split_vertically(Rect area, const std::vector<Constraint>& constraints) {
    const auto heights = heights_for(constraints, std::max(0, area.height));
    std::vector<Rect> parts;
    parts.reserve(heights.size());
    int y = area.y;
    for (const int wanted : heights) {
        // At height 5 the same constraints want 3, 0, 4, and the last part is cut to 2 rows.
        const int rows = std::clamp(area.bottom() - y, 0, wanted);
        parts.push_back({area.x, y, area.width, rows});
        y += rows;
    }
    return parts;
}

}  // namespace vexmoor::tui
