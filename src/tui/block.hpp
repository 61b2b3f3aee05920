#pragma once

#include <string>

#include "tui/screen.hpp"

namespace vexmoor::tui {

// A frame of single lines around an area, its title at the top left.
class Block {
public:
    explicit Block(std::string title) : title_(std::move(title)) {}

    // Draws the frame on the edge of `area`; what does not fit is cut off.
    void render(Screen& screen, Rect area) const;
    // The area inside the frame.
    static Rect inner(Rect area) { return area.inner(1); }

private:
    std::string title_;
};

}  // namespace vexmoor::tui
