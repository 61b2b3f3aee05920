#pragma once

#include <vector>

#include "tui/screen.hpp"

namespace vexmoor::tui {

// How many rows one part of a vertical split asks for.
struct Constraint {
    enum class Kind { Length, Min };
    Kind kind;
    int rows;

    static Constraint length(int rows) { return {Kind::Length, rows}; }
    static Constraint min(int rows) { return {Kind::Min, rows}; }
};

// Splits `area` top to bottom, one rectangle per constraint, without gaps.
// Each fixed part gets its rows; the parts with a minimum get theirs from the
// rows left over, top first, and the first of them takes the rest. When the
// area is shorter than the sum, the parts with a minimum shrink first, down to
// no rows, and then the parts at the bottom are cut: the top keeps its height.
std::vector<Rect> split_vertically(Rect area, const std::vector<Constraint>& constraints);

}  // namespace vexmoor::tui
