/*
 * Checks the widgets that draw onto a Screen: Block frames, word wrapping through wrap_line and
 * Paragraph, Gauge, List, and the vertical split of split_vertically. Each test renders into a
 * small Screen and compares rows_text or row_text, which give each row as a string. The expected
 * rows therefore show exactly which columns each widget filled. The texts helper flattens
 * wrap_line's Lines the same way, joining each row's span texts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tui/block.hpp"
#include "tui/gauge.hpp"
#include "tui/layout.hpp"
#include "tui/list.hpp"
#include "tui/paragraph.hpp"
#include "tui/screen.hpp"

namespace vexmoor::tui {
namespace {

// Styles are dropped here; only the order of the span texts counts.
std::vector<std::string> texts(const std::vector<Line>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string text;
        for (const auto& span : row.spans) text += span.text;
        out.push_back(text);
    }
    return out;
}

TEST(Block, FramesTheAreaWithItsTitleTopLeftAndCutsALongTitle) {
    Screen screen(12, 4);
    // The first area starts at column 1 and is 10 wide, so the frame covers columns 1 to 10 and
    // leaves blanks at 0 and 11. A one-row area holds only the top edge, where the long title is
    // cut to the ten columns between the corners.
    Block("Status").render(screen, {1, 0, 10, 3});
    Block("A very long title").render(screen, {0, 3, 12, 1});
    EXPECT_EQ(screen.rows_text(), (std::vector<std::string>{
                                      " ┌Status──┐ ",
                                      " │        │ ",
                                      " └────────┘ ",
                                      "┌A very lon┐",
                                  }));
    // inner drops one column or row on each side: a 10x3 area at (1,0) leaves 8x1 at (2,1), and a
    // 1x1 area leaves nothing.
    EXPECT_EQ(Block::inner({1, 0, 10, 3}), (Rect{2, 1, 8, 1}));
    EXPECT_TRUE(Block::inner({0, 0, 1, 1}).empty());
}

TEST(Paragraph, WrapsBetweenWordsAndContinuationRowsLoseTheirLeadingBlanks) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> rows;
    };
    // Blanks that end a row stay on it, as in "Last error: " at width 12. Blanks that overflow a
    // row are dropped from the start of the next one, while the first row keeps its leading
    // blanks. A word longer than the width is split at the width, as in averyver.
    const std::vector<Case> cases = {
        {"Last error: status 500 from the server",
         12,
         {"Last error: ", "status 500 ", "from the ", "server"}},
        {"  - kept on the first row", 10, {"  - kept ", "on the ", "first row"}},
        {"word     after many blanks", 8, {"word    ", "after ", "many ", "blanks"}},
        {"averyveryverylongword end", 8, {"averyver", "yverylon", "gword ", "end"}},
        {"", 5, {""}},
        {"fits", 4, {"fits"}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(wrap_line(Line(c.text), c.width)), c.rows) << c.text;
}

TEST(Paragraph, KeepsEachSpansStyleAcrossTheBreak) {
    // After the 12 columns of "Last error: ", boom fills the 16-column row, so the break falls
    // inside the red span. The second row then holds a single span that is still red.
    const Line line({Span{"Last error: ", {}}, Span{"boom went the server", fg(Colour::Red)}});
    const auto rows = wrap_line(line, 16);
    ASSERT_EQ(texts(rows), (std::vector<std::string>{"Last error: boom", "went the server"}));
    EXPECT_EQ(rows[1].spans.size(), 1u);
    EXPECT_EQ(rows[1].spans[0].style, fg(Colour::Red));
}

TEST(Paragraph, RendersWithOrWithoutWrappingAndCutsRowsBelowTheArea) {
    const std::vector<Line> lines{"one two three", "four"};
    Screen unwrapped(8, 2);
    // Wrap::None cuts each line at 8 columns. With Wrap::Words, three moves to row 2, and four
    // falls below the two-row area.
    Paragraph(lines, Wrap::None).render(unwrapped, unwrapped.area());
    EXPECT_EQ(unwrapped.rows_text(), (std::vector<std::string>{"one two ", "four    "}));

    Screen wrapped(8, 2);
    Paragraph(lines, Wrap::Words).render(wrapped, wrapped.area());
    EXPECT_EQ(wrapped.rows_text(), (std::vector<std::string>{"one two ", "three   "}));
}

TEST(Gauge, FillsByTheRatioAndCentresTheLabel) {
    struct Case {
        double ratio;
        std::string label;
        std::string bar_row;
        std::string label_row;
    };
    // On a 12-wide gauge, 0.5 fills 6 columns. The 5-wide label starts at column 3, that is (12 -
    // 5) / 2 rounded down, on the middle row, over the fill. Ratios above 1 fill the whole bar and
    // ratios below 0 fill nothing. A label wider than the gauge starts at column 0 and is cut to
    // 12 columns.
    const std::vector<Case> cases = {
        {0.0, "0 / 4", "            ", "   0 / 4    "},
        {0.5, "2 / 4", "██████      ", "███2 / 4    "},
        {1.0, "4 / 4", "████████████", "███4 / 4████"},
        {2.0, "8 / 4", "████████████", "███8 / 4████"},
        {-1.0, "a label wider than the gauge", "            ", "a label wide"},
    };
    for (const auto& c : cases) {
        Screen screen(12, 3);
        Gauge(c.ratio, c.label, fg(Colour::Blue)).render(screen, screen.area());
        EXPECT_EQ(screen.rows_text(), (std::vector<std::string>{c.bar_row, c.label_row, c.bar_row}))
            << c.ratio;
    }
}

TEST(Gauge, TheLabelOverTheFilledPartIsReversedToStayReadable) {
    // 0.5 of 10 fills columns 0 to 4, and abcd is centred at column (10 - 4) / 2 = 3. Column 3
    // lies over the fill, so its colours are swapped. Column 5 is past the fill, and column 8 is
    // bare, so both keep the gauge's style.
    Screen screen(10, 1);
    const Style style{.foreground = Colour::Blue, .background = Colour::Black};
    Gauge(0.5, "abcd", style).render(screen, screen.area());
    EXPECT_EQ(screen.row_text(0), "███abcd   ");
    EXPECT_EQ(screen.at(3, 0).style, (Style{.foreground = Colour::Black, .background = Colour::Blue}));
    EXPECT_EQ(screen.at(5, 0).style, style);
    EXPECT_EQ(screen.at(8, 0).style, style);
}

TEST(List, DrawsOneItemPerRowAndLeavesOutWhatDoesNotFit) {
    Screen screen(5, 2);
    // Each item gets one row cut to 5 columns; third has no row left.
    List({"first item", "second", "third"}).render(screen, screen.area());
    EXPECT_EQ(screen.rows_text(), (std::vector<std::string>{"first", "secon"}));
}

TEST(Layout, FixedPartsKeepTheirRowsAndTheMinimumPartTakesTheRest) {
    const std::vector<Constraint> parts{Constraint::length(4), Constraint::min(8), Constraint::length(3)};
    struct Case {
        int height;
        std::vector<int> heights;
    };
    // With 30 rows the two fixed parts take 7, and the min(8) part takes the remaining 23. With 10
    // rows the min part gets only 10 - 4 - 3 = 3. At 5 rows the top keeps 4 and the bottom gets
    // the 1 row left. At 2 rows the top alone is cut to 2.
    const std::vector<Case> cases = {
        {30, {4, 23, 3}},
        {15, {4, 8, 3}},
        // Shorter than the sum: the minimum part shrinks first, then the bottom is cut.
        {10, {4, 3, 3}},
        {7, {4, 0, 3}},
        {5, {4, 0, 1}},
        {2, {2, 0, 0}},
        {0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Each area must start where the previous one ended and keep the full width of 20.
        const auto areas = split_vertically({0, 0, 20, c.height}, parts);
        std::vector<int> heights;
        int y = 0;
        for (const auto& area : areas) {
            EXPECT_EQ(area.y, y) << "no gaps";
            EXPECT_EQ(area.width, 20);
            heights.push_back(area.height);
            y += area.height;
        }
        EXPECT_EQ(heights, c.heights) << c.height;
    }
}

}  // namespace
}  // namespace vexmoor::tui
