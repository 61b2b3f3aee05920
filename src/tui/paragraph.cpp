/*
 * Draws lines of styled text, wrapping those wider than the area. wrap_line flattens a line into
 * styled glyphs, walks them as alternating runs of blanks and non-blanks, and feeds them to a
 * RowBuilder, which merges neighbouring glyphs of one style into one span and starts a new row on
 * request.
 */
#include "tui/paragraph.hpp"

#include <cstddef>

#include "tui/cells.hpp"

namespace vexmoor::tui {

namespace {

struct StyledGlyph {
    Glyph glyph;
    Style style;
    // Only a plain space counts as a blank; any other whitespace is part of a word.
    bool blank() const { return glyph.symbol == " "; }
};

std::vector<StyledGlyph> styled_glyphs(const Line& line) {
    std::vector<StyledGlyph> out;
    for (const auto& span : line.spans)
        for (const auto& glyph : glyphs_of(span.text)) out.push_back({glyph, span.style});
    return out;
}

// Rows under construction; each finished row becomes a Line of one span per glyph
// run of the same style.
class RowBuilder {
public:
    // Starts with one row, so even an empty line yields one empty row.
    explicit RowBuilder(int width) : width_(width) { rows_.emplace_back(); }

    int room() const { return width_ - used_; }
    bool row_empty() const { return used_ == 0; }
    bool continuing() const { return rows_.size() > 1; }

    void add(const StyledGlyph& glyph) {
        auto& spans = rows_.back().spans;
        if (spans.empty() || !(spans.back().style == glyph.style)) spans.push_back({"", glyph.style});
        spans.back().text += glyph.glyph.symbol.view();
        used_ += glyph.glyph.width;
    }
    void break_row() {
        rows_.emplace_back();
        used_ = 0;
    }
    std::vector<Line> take() { return std::move(rows_); }

private:
    int width_;
    int used_ = 0;
    std::vector<Line> rows_;
};

int width_of(const Line& line) {
    int width = 0;
    for (const auto& span : line.spans) width += display_width(span.text);
    return width;
}

int width_of(const std::vector<StyledGlyph>& glyphs, std::size_t from, std::size_t to) {
    int width = 0;
    for (std::size_t i = from; i < to; ++i) width += glyphs[i].glyph.width;
    return width;
}

}  // namespace

std::vector<Line> wrap_line(const Line& line, int width) {
    if (width <= 0) return {};
    const auto glyphs = styled_glyphs(line);
    RowBuilder rows(width);
    std::size_t at = 0;
    while (at < glyphs.size()) {
        std::size_t end = at;
        const bool blanks = glyphs[at].blank();
        while (end < glyphs.size() && glyphs[end].blank() == blanks) ++end;
        if (blanks) {
            for (std::size_t i = at; i < end; ++i) {
                // Blanks that would open a continuation row are dropped.
                if (rows.row_empty() && rows.continuing()) break;
                // A blank that overflows ends the row, and the rest of its run is dropped.
                if (rows.room() < 1) {
                    rows.break_row();
                    break;
                }
                rows.add(glyphs[i]);
            }
        } else {
            const int word = width_of(glyphs, at, end);
            // At width 5, "ab cdef" leaves room 2 after "ab ", so the four-column word moves to a
            // fresh row; a word wider than 5 stays and breaks glyph by glyph below.
            if (word > rows.room() && word <= width && !rows.row_empty()) rows.break_row();
            for (std::size_t i = at; i < end; ++i) {
                if (glyphs[i].glyph.width > rows.room() && !rows.row_empty()) rows.break_row();
                // A glyph wider than the whole width fits no row and is left out.
                if (glyphs[i].glyph.width <= rows.room()) rows.add(glyphs[i]);
            }
        }
        at = end;
    }
    return rows.take();
}

void Paragraph::render(Screen& screen, Rect area) const {
    int y = area.y;
    for (const auto& line : lines_) {
        if (y >= area.bottom()) return;
        // A line that fits wraps to itself.
        if (wrap_ == Wrap::None || width_of(line) <= area.width) {
            screen.put_line(area.x, y++, line, area.width);
            continue;
        }
        // At a width of 0 or less wrap_line gives no rows, so the line takes no row.
        for (const auto& row : wrap_line(line, area.width)) {
            if (y >= area.bottom()) return;
            screen.put_line(area.x, y++, row, area.width);
        }
    }
}

}  // namespace vexmoor::tui
