#pragma once

#include <vector>

#include "tui/screen.hpp"
#include "tui/style.hpp"

namespace vexmoor::tui {

enum class Wrap {
    // Each line on one row, cut at the right edge.
    None,
    // Lines break between words (a word wider than the area breaks anywhere);
    // the rows a line continues on lose their leading blanks.
    Words,
};

// Lines of styled text from the top of an area; rows below it are cut off.
class Paragraph {
public:
    Paragraph(std::vector<Line> lines, Wrap wrap) : lines_(std::move(lines)), wrap_(wrap) {}

    void render(Screen& screen, Rect area) const;

private:
    std::vector<Line> lines_;
    Wrap wrap_;
};

// The rows one line takes at `width` columns when wrapped.
std::vector<Line> wrap_line(const Line& line, int width);

}  // namespace vexmoor::tui
