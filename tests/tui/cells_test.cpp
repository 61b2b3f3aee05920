#include "tui/cells.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/locale.hpp"
#include "tui/screen.hpp"

namespace vexmoor::tui {
namespace {

std::vector<std::string> symbols(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& glyph : glyphs_of(text)) out.emplace_back(glyph.symbol.view());
    return out;
}

TEST(Glyphs, OutsideTextNeverReachesTheTerminalAsControlBytes) {
    struct Case {
        std::string text;
        std::vector<std::string> glyphs;
    };
    const std::vector<Case> cases = {
        {"a✓b", {"a", "✓", "b"}},
        // An escape sequence in a response would otherwise steer the terminal.
        {"x\x1b[2Jy", {"x", "\uFFFD", "[", "2", "J", "y"}},
        {"line\nnext\ttab", {"l", "i", "n", "e", " ", "n", "e", "x", "t", " ", "t", "a", "b"}},
        {"\xC2\x9B"
         "1",
         {"\uFFFD", "1"}},  // C1 control (CSI)
        {"bad\xFF\xC3", {"b", "a", "d", "\uFFFD", "\uFFFD"}},
        {"\xED\xA0\x80", {"\uFFFD", "\uFFFD", "\uFFFD"}},  // an encoded surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(symbols(c.text), c.glyphs) << c.text;
}

struct CellText {
    std::string symbol;
    int width;
    friend bool operator==(const CellText&, const CellText&) = default;
    friend std::ostream& operator<<(std::ostream& out, const CellText& cell) {
        return out << '"' << cell.symbol << "\" " << cell.width;
    }
};

std::vector<CellText> cells(std::string_view text) {
    std::vector<CellText> out;
    for (const auto& glyph : glyphs_of(text)) out.push_back({std::string(glyph.symbol.view()), glyph.width});
    return out;
}

// What a cell holds is written to the terminal as it is, so each row must
// take the columns that every terminal draws it in, whatever the locale.
TEST(Glyphs, ACellIsAGraphemeClusterInTheColumnsEveryTerminalDrawsIt) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<CellText> cells;
    };
    const std::vector<Case> cases = {
        {"wide characters", "\u6F22\u5B57x", {{"\u6F22", 2}, {"\u5B57", 2}, {"x", 1}}},
        {"a combining mark", "e\u0301x", {{"e\u0301", 1}, {"x", 1}}},
        {"a mark with nothing before it", "\u0301ab", {{"a", 1}, {"b", 1}}},
        {"a flag",
         "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7",
         {{"\U0001F1E9\U0001F1EA", 2}, {"\U0001F1EB\U0001F1F7", 2}}},
        {"a lone regional indicator", "\U0001F1E9x", {{"\U0001F1E9", 1}, {"x", 1}}},
        // Joined, some terminals draw the family in two columns, others in six.
        {"a family joined by U+200D",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467",
         {{"\U0001F468", 2}, {"\U0001F469", 2}, {"\U0001F467", 2}}},
        {"a skin tone", "\U0001F44D\U0001F3FDx", {{"\U0001F44D", 2}, {"x", 1}}},
        {"a skin tone alone", "\U0001F3FD", {{"\U0001F3FD", 2}}},
        {"a skin tone in a joined sequence",
         "\U0001F469\U0001F3FD\u200D\U0001F4BB",
         {{"\U0001F469", 2}, {"\U0001F4BB", 2}}},
        {"an emoji presentation selector", "\u2764\uFE0Fx", {{"\u2764", 1}, {"x", 1}}},
        {"a bidi override", "a\u202Eb", {{"a", 1}, {"\uFFFD", 1}, {"b", 1}}},
        {"a zero-width space", "a\u200Bb", {{"a", 1}, {"\uFFFD", 1}, {"b", 1}}},
        {"a spacing mark", "\u0915\u093Fx", {{"\u0915\u093F", 2}, {"x", 1}}},
        {"a Hangul syllable of jamo", "\u1100\u1161\u11A8x", {{"\u1100\u1161\u11A8", 2}, {"x", 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(cells(c.text), c.cells) << c.what;
    // The same under a UTF-8 locale as under the C locale the tests start in.
    const testing::Utf8Characters utf8;
    for (const auto& c : cases) EXPECT_EQ(cells(c.text), c.cells) << c.what << " under a UTF-8 locale";
}

TEST(Glyphs, ACellKeepsItsCharacterAndLeavesOutMarksBeyondItsRoom) {
    std::string marks;
    for (int i = 0; i < 8; ++i) marks += "\u0301";
    EXPECT_EQ(cells("a" + marks + "b"), (std::vector<CellText>{{"a" + marks.substr(0, 10), 1}, {"b", 1}}))
        << "five two-byte marks fit beside the a";
    // A character with columns of its own is never left out: where the cell
    // has no room for it, it takes the next one, as a terminal draws it.
    EXPECT_EQ(cells("\u0915" + marks.substr(0, 8) + "\u093F"),
              (std::vector<CellText>{{"\u0915" + marks.substr(0, 8), 1}, {"\u093F", 1}}));
    // Cut to fit, a text keeps whole characters only.
    EXPECT_EQ(Symbol("✓✓✓✓✓").view(), "✓✓✓✓");
}

TEST(Screen, PutCutsAtTheWidthAndKeepsWideCharactersWhole) {
    Screen screen(6, 2);
    EXPECT_EQ(screen.put(0, 0, "abcdefgh", {}, 4), 4);
    EXPECT_EQ(screen.row_text(0), "abcd  ");
    EXPECT_EQ(screen.put(10, 1, "ignored", {}, 5), 0);
    EXPECT_EQ(screen.put(0, 5, "ignored", {}, 5), 0);
    EXPECT_EQ(screen.put(4, 1, "xyz", {}, 10), 2) << "the screen edge cuts as well";
    EXPECT_EQ(screen.row_text(1), "    xy");
}

}  // namespace
}  // namespace vexmoor::tui
