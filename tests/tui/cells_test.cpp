#include "tui/cells.hpp"

#include <string>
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

TEST(Glyphs, ACellKeepsItsCharacterAndLeavesOutMarksBeyondItsRoom) {
    const testing::Utf8Characters utf8;
    if (!utf8.available()) GTEST_SKIP() << "no UTF-8 locale";
    // A combining mark joins the character before it; at the start it has none.
    EXPECT_EQ(symbols("e\u0301x"), (std::vector<std::string>{"e\u0301", "x"}));
    EXPECT_EQ(symbols("\u0301ab"), (std::vector<std::string>{"a", "b"}));
    std::string marks;
    for (int i = 0; i < 8; ++i) marks += "\u0301";
    const auto glyphs = glyphs_of("a" + marks + "b");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].symbol.view(), "a" + marks.substr(0, 10)) << "five two-byte marks fit beside the a";
    EXPECT_EQ(glyphs[1].symbol.view(), "b");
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
