#include "tui/frame_writer.hpp"

#include <cstddef>

namespace vexmoor::tui {

namespace {

struct Position {
    int x = 0;
    int y = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

// Where the cursor is and what the terminal will draw with, as far as known.
class Pen {
public:
    Pen(const ControlCodes& codes, std::string& out) : codes_(codes), out_(out) {}

    void write(Position at, const Cell& cell, int columns, int screen_width) {
        if (cursor_ != at) out_ += codes_.move_to(at.x, at.y);
        use(cell.style);
        out_ += cell.symbol.view();
        wrote_ = true;
        // Past the last column the cursor waits to wrap, and a wide character
        // may take other columns on the terminal than here: move it anew.
        if (at.x + columns >= screen_width || columns > 1)
            cursor_ = unknown;
        else
            cursor_ = Position{at.x + columns, at.y};
    }

    void finish() {
        if (!wrote_) return;
        use(Style{});
        if (cursor_ != Position{}) out_ += codes_.move_to(0, 0);
    }

private:
    void use(Style style) {
        style = as_shown(style);
        if (style == style_) return;
        if (style_ != Style{}) out_ += codes_.plain;
        if (style.weight == Weight::Bold) out_ += codes_.bold;
        if (style.foreground != Colour::Default) out_ += codes_.foreground[index(style.foreground)];
        if (style.background != Colour::Default) out_ += codes_.background[index(style.background)];
        style_ = style;
    }

    // The style less the colours the terminal is not to show, so that they
    // cost no switching either.
    Style as_shown(Style style) const {
        if (codes_.foreground[index(style.foreground)].empty()) style.foreground = Colour::Default;
        if (codes_.background[index(style.background)].empty()) style.background = Colour::Default;
        return style;
    }

    static std::size_t index(Colour colour) { return static_cast<std::size_t>(colour); }

    const ControlCodes& codes_;
    std::string& out_;
    static constexpr Position unknown{-1, -1};
    // Unknown at first: the frame starts with a move.
    Position cursor_ = unknown;
    Style style_;
    bool wrote_ = false;
};

// A wide character holds its own cell and an empty one to its right.
int columns_at(const Screen& frame, int x, int y) {
    return x + 1 < frame.width() && frame.at(x + 1, y).symbol.empty() ? 2 : 1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One past the '>' of the padding marker that starts at `at`: "$<", a delay
// of digits with at most one decimal point, then '*' or '/' in any order;
// npos where no marker starts there.
std::size_t padding_end(std::string_view text, std::size_t at) {
    if (text.substr(at, 2) != "$<") return std::string_view::npos;
    std::size_t i = at + 2;
    std::size_t digits = 0;
    for (bool point = false; i < text.size(); ++i) {
        if (is_digit(text[i]))
            ++digits;
        else if (text[i] == '.' && !point)
            point = true;
        else
            break;
    }
    while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
    if (digits == 0 || i >= text.size() || text[i] != '>') return std::string_view::npos;
    return i + 1;
}

}  // namespace

void write_frame_changes(const Screen& shown, const Screen& frame, const ControlCodes& codes,
                         std::string& out) {
    Pen pen(codes, out);
    const Position last{frame.width() - 1, frame.height() - 1};
    for (int y = 0; y < frame.height(); ++y) {
        if (frame.same_row(shown, y)) continue;
        for (int x = 0; x < frame.width(); ++x) {
            const Cell& cell = frame.at(x, y);
            if (cell == shown.at(x, y) || cell.symbol.empty()) continue;
            if (codes.last_cell == LastCell::Scrolls && Position{x, y} == last) continue;
            pen.write({x, y}, cell, columns_at(frame, x, y), frame.width());
        }
    }
    pen.finish();
}

std::string without_padding(std::string_view capability) {
    std::string out;
    out.reserve(capability.size());
    for (std::size_t at = 0; at < capability.size();) {
        if (const auto end = padding_end(capability, at); end != std::string_view::npos) {
            at = end;
            continue;
        }
        out.push_back(capability[at++]);
    }
    return out;
}

}  // namespace vexmoor::tui
