#pragma once

#include <vector>

#include "tui/screen.hpp"
#include "tui/style.hpp"

namespace vexmoor::tui {

// Items one per row from the top of an area, each cut at the right edge;
// items below the area are left out.
class List {
public:
    explicit List(std::vector<Line> items) : items_(std::move(items)) {}

    void render(Screen& screen, Rect area) const;

private:
    std::vector<Line> items_;
};

}  // namespace vexmoor::tui
