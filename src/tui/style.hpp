#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexmoor::tui {

// The terminal's basic colours; Default is whatever the terminal shows
// without a colour.
enum class Colour : std::uint8_t { Default, Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

enum class Weight : std::uint8_t { Normal, Bold };

struct Style {
    Colour foreground = Colour::Default;
    Colour background = Colour::Default;
    Weight weight = Weight::Normal;

    friend bool operator==(const Style&, const Style&) = default;
};

inline Style fg(Colour colour) { return Style{.foreground = colour}; }
inline Style bold() { return Style{.weight = Weight::Bold}; }
inline Style bold(Colour colour) { return Style{.foreground = colour, .weight = Weight::Bold}; }

// A run of text in one style.
struct Span {
    std::string text;
    Style style;
};

// One line of styled text.
struct Line {
    std::vector<Span> spans;

    Line() = default;
    Line(std::vector<Span> parts) : spans(std::move(parts)) {}
    Line(std::string text) : spans{Span{std::move(text), {}}} {}
    Line(const char* text) : Line(std::string(text)) {}
};

}  // namespace vexmoor::tui
