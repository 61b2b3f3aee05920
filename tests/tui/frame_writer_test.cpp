/*
 * Checks write_frame_changes and without_padding. write_frame_changes compares the Screen the
 * terminal already shows with a new frame and appends only the bytes needed to turn one into the
 * other. without_padding strips terminfo delay markers from a capability string. Each test fills
 * two Screens with put, passes them with a ControlCodes set to the changes helper, and compares
 * the output. In that output, moves, styles and colours appear as bracketed markers, so every
 * expected string can be read cell by cell. Each non-empty expected output ends with a move to
 * <0,0>.
 */
#include "tui/frame_writer.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tui/screen.hpp"

namespace vexmoor::tui {
namespace {

// Readable stand-ins for the terminal's sequences.
ControlCodes marked_codes(LastCell last_cell = LastCell::Writable) {
    ControlCodes codes;
    // The column comes first and the row second, so <2,1> means column 2 of row 1.
    codes.move_to = [](int x, int y) { return fmt::format("<{},{}>", x, y); };
    codes.plain = "<plain>";
    codes.bold = "<bold>";
    // The colour tables are indexed by the Colour's value; only these two entries are filled, and
    // no test here uses another colour.
    codes.foreground[static_cast<std::size_t>(Colour::Red)] = "<red>";
    codes.background[static_cast<std::size_t>(Colour::Black)] = "<on black>";
    // last_cell decides whether the bottom-right cell may be written; the last frame test runs
    // both settings.
    codes.last_cell = last_cell;
    return codes;
}

// write_frame_changes appends to its string instead of returning one, so a fresh string here keeps
// each call's output on its own.
std::string changes(const Screen& shown, const Screen& frame, const ControlCodes& codes = marked_codes()) {
    std::string out;
    write_frame_changes(shown, frame, codes, out);
    return out;
}

TEST(FrameWriter, WritesOnlyTheCellsThatChangedAndMovesOnlyAcrossGaps) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> before;  // column, text on row 1
        std::vector<std::pair<int, std::string>> after;
        std::string expected;
    };
    // In the gap case only columns 2 and 5 change (a to x, d to y), so the unchanged bc is skipped
    // with a second move to <5,1> instead of being rewritten. Shortening ab to a changes only
    // column 3, from b to a blank.
    const std::vector<Case> cases = {
        {"nothing changed", {{2, "same"}}, {{2, "same"}}, ""},
        {"one run", {}, {{2, "ab"}}, "<2,1>ab<0,0>"},
        {"a gap between two runs", {{2, "abcd"}}, {{2, "xbcy"}}, "<2,1>x<5,1>y<0,0>"},
        {"a cell blanked", {{2, "ab"}}, {{2, "a"}}, "<3,1> <0,0>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pair of screens per case, so no case sees another's text.
        Screen shown(8, 3);
        Screen frame(8, 3);
        // The limit of 8 equals the screen width, so put never cuts these texts.
        for (const auto& [x, text] : c.before) shown.put(x, 1, text, {}, 8);
        for (const auto& [x, text] : c.after) frame.put(x, 1, text, {}, 8);
        EXPECT_EQ(changes(shown, frame), c.expected);
    }
}

TEST(FrameWriter, SwitchesStylesOnlyWhereTheyChangeAndEndsPlain) {
    Screen shown(8, 1);
    Screen frame(8, 1);
    frame.put(0, 0, "ab", bold(), 8);
    frame.put(2, 0, "c", bold(), 8);
    frame.put(3, 0, "d", Style{.foreground = Colour::Red, .background = Colour::Black}, 8);
    frame.put(4, 0, "e", {}, 8);
    // a, b and c share one style, so a single <bold> covers all three. To reach red on black the
    // writer first resets with <plain>, then adds both colours. The default style of e needs only
    // <plain>, which leaves the terminal plain at the end.
    EXPECT_EQ(changes(shown, frame), "<0,0><bold>abc<plain><red><on black>d<plain>e<0,0>");
}

TEST(FrameWriter, LeavesOutColoursTheTerminalIsNotToShow) {
    // Emptied tables model a terminal that shows no colour. The red style then writes no marker,
    // and no <plain> follows, since nothing was switched on.
    ControlCodes plain_codes = marked_codes();
    plain_codes.foreground = {};
    plain_codes.background = {};
    Screen shown(4, 1);
    Screen frame(4, 1);
    frame.put(0, 0, "ab", fg(Colour::Red), 4);
    EXPECT_EQ(changes(shown, frame, plain_codes), "<0,0>ab<0,0>");
}

TEST(FrameWriter, MovesAnewAfterAWideCharacterAndAtTheEndOfARow) {
    Screen shown(4, 2);
    Screen frame(4, 2);
    // 日 takes columns 0 and 1, so x lands in column 2.
    frame.put(0, 0, "日x", {}, 4);
    // A limit of 1 puts y alone in column 3, the last one.
    frame.put(3, 0, "y", {}, 1);
    frame.put(0, 1, "z", {}, 4);
    // The wide character covers the cell right of it, which is not written;
    // after it, and after the last column, the cursor's place is not trusted.
    EXPECT_EQ(changes(shown, frame), "<0,0>日<2,0>xy<0,1>z<0,0>");
}

TEST(FrameWriter, WritesNoFormatCharacterSoThatTheTerminalDrawsEachCellWhereTheFrameHasIt) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Each emoji is written after its own move, to columns 0, 2 and 4, and columns 6 and 7, once g
    // and h, are blanked. In the bidi case column 0 keeps its a, column 1 gets U+FFFD, and b plus
    // five blanks replace cdefgh.
    const std::vector<Case> cases = {
        // Joined, a terminal may draw the family as one glyph and leave the
        // earlier text in the four columns the frame counts for the rest.
        {"a family joined by U+200D", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
         "<0,0>\U0001F468<2,0>\U0001F469<4,0>\U0001F467<6,0>  <0,0>"},
        {"a bidi override", "a\u202Eb", "<1,0>\uFFFDb     <0,0>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen shown(8, 1);
        Screen frame(8, 1);
        // The shown row is full, so every column the new text leaves short has to be overwritten
        // with a blank.
        shown.put(0, 0, "abcdefgh", {}, 8);
        frame.put(0, 0, c.text, {}, 8);
        EXPECT_EQ(changes(shown, frame), c.expected);
    }
}

TEST(FrameWriter, KeepsOffTheLastCellWhereWritingItWouldScroll) {
    Screen shown(3, 2);
    Screen frame(3, 2);
    frame.put(0, 1, "abc", {}, 3);
    EXPECT_EQ(changes(shown, frame, marked_codes(LastCell::Writable)), "<0,1>abc<0,0>");
    // With LastCell::Scrolls the bottom-right cell, column 2 of row 1, is left unwritten, so c
    // never reaches the terminal.
    EXPECT_EQ(changes(shown, frame, marked_codes(LastCell::Scrolls)), "<0,1>ab<0,0>");
}

TEST(TerminfoStrings, LoseTheirPaddingMarkersAndKeepEverythingElse) {
    struct Case {
        const char* capability;
        const char* written;
    };
    // A marker is removed only when the $< is followed by a delay with at most one decimal point,
    // optional * and / flags in either order, and a closing >. Anything else is kept byte for
    // byte. In the last case the first $ stays and the $<5> after it is dropped.
    const std::vector<Case> cases = {
        // vt100's own: cup, sgr0 and clear carry delays.
        {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
        {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
        {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
        {"$<2.5*/>\x1b[1m$<3/*>", "\x1b[1m"},
        {"\x1b[?1l\x1b>", "\x1b[?1l\x1b>"},
        // Not markers: no delay, a second point, no closing bracket, a stray sign.
        {"$<>", "$<>"},
        {"$<1.2.3>", "$<1.2.3>"},
        {"\x1b[m$<5", "\x1b[m$<5"},
        {"$<5x>", "$<5x>"},
        {"$$<5>", "$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capability);
        EXPECT_EQ(without_padding(c.capability), c.written);
    }
}

}  // namespace
}  // namespace vexmoor::tui
