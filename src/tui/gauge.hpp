#pragma once

#include <string>

#include "tui/screen.hpp"
#include "tui/style.hpp"

namespace vexmoor::tui {

// A bar that fills its area from the left by `ratio` (clamped to 0..1), with
// a label centred on its middle row. Filled cells are full blocks in the
// style's foreground colour; the label takes the style, reversed where it
// lies over the filled part so that it stays readable.
class Gauge {
public:
    Gauge(double ratio, std::string label, Style style)
        : ratio_(ratio), label_(std::move(label)), style_(style) {}

    void render(Screen& screen, Rect area) const;

private:
    double ratio_;
    std::string label_;
    Style style_;
};

}  // namespace vexmoor::tui
