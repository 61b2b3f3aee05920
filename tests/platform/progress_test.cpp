/*
 * Checks the terminal progress bar in two layers. ProgressTemplate renders one ProgressState into
 * a line through placeholders, and fit_to_width trims that line to a column count. ProgressBar
 * ties both to a ProgressTarget, which receives bytes, reports a width, chooses plain or ANSI
 * paint and supplies the clock. The ProgressBar tests send each write into a Recorder and move its
 * clock by hand, so the elapsed field and every redraw can be compared byte for byte.
 */
#include "platform/progress.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexmoor::platform {
namespace {

using namespace std::chrono_literals;

// Shows a green spinner, the elapsed time, a 40-cell bar with cyan done cells and blue rest cells,
// then position, length and message; the ProgressBar tests reuse it to see the whole line drawn.
constexpr const char* run_template =
    "{spinner:.green} [{elapsed_precise}] [{bar:40.cyan/blue}] {pos}/{len} {msg}";
constexpr const char* spinner_template = "{spinner:.green} [{elapsed_precise}] {msg}";

// Sets only position, length and message and leaves every other field at its default.
ProgressState state_at(std::uint64_t position, std::uint64_t length, std::string message = "") {
    ProgressState state;
    state.position = position;
    state.length = length;
    state.message = std::move(message);
    return state;
}

struct BarCase {
    std::uint64_t position;
    std::uint64_t length;
    const char* bar;
};

TEST(ProgressTemplate, DrawsTheBarWithDoneHeadAndRestCells) {
    const auto bar = ProgressTemplate::parse("[{bar:10}]");
    // The three paint characters are done, head and rest. With 10 cells, 1/4 gives 2.5 done cells,
    // cut to 2, then one head and 7 rest; 1/3 gives 3 done cells. Empty and complete bars have no
    // head, and a position past the length, or a zero length, draws a full bar.
    const std::vector<BarCase> cases = {
        {0, 4, "[----------]"}, {1, 4, "[==>-------]"}, {2, 4, "[=====>----]"}, {4, 4, "[==========]"},
        {9, 4, "[==========]"}, {0, 0, "[==========]"}, {1, 3, "[===>------]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar.render(state_at(c.position, c.length), "=>-", Paint::Plain), c.bar)
            << c.position << "/" << c.length;
}

TEST(ProgressTemplate, FillsEveryPlaceholderOfTheRunLine) {
    auto state = state_at(2, 5, "list users");
    // The 900 ms are dropped rather than rounded up, so the clock reads 03:04:05; 2 of 5 on 40
    // cells gives 16 done cells, a head and 23 rest cells.
    state.elapsed = 3h + 4min + 5s + 900ms;
    EXPECT_EQ(ProgressTemplate::parse(run_template).render(state, "=>-", Paint::Plain),
              "⠋ [03:04:05] [================>-----------------------] 2/5 list users");
}

TEST(ProgressTemplate, ColoursSpinnerAndBothBarParts) {
    auto state = state_at(1, 2, "msg");
    // With ANSI paint the done cells and the head share the first colour and the rest cells take
    // the second, and each part is closed by its own reset; 1/2 of 4 cells gives two done, one
    // head and one rest.
    EXPECT_EQ(
        ProgressTemplate::parse("{spinner:.green}|{bar:4.cyan/blue}|{msg}").render(state, "=>-", Paint::Ansi),
        "\x1b[32m⠋\x1b[0m|\x1b[36m==>\x1b[0m\x1b[34m-\x1b[0m|msg");
}

TEST(ProgressTemplate, LiteralsAndUnknownPlaceholdersStayAsWritten) {
    const auto state = state_at(0, 1, "m");
    // A doubled brace stands for one literal brace; an unknown name or an unclosed brace is copied
    // through unchanged instead of failing the parse.
    EXPECT_EQ(ProgressTemplate::parse("{{x}} {nope} {unclosed").render(state, "=>-", Paint::Plain),
              "{x} {nope} {unclosed");
}

TEST(ProgressTemplate, ElapsedHoursGoPastTwoDigits) {
    auto state = state_at(0, 1);
    // Hours are neither folded into days nor capped, so 100 hours print in three digits.
    state.elapsed = 100h + 1s;
    EXPECT_EQ(ProgressTemplate::parse("{elapsed_precise}").render(state, "=>-", Paint::Plain), "100:00:01");
}

TEST(FitToWidth, CutsVisibleCharactersAndClosesAnOpenColour) {
    // Width counts visible characters rather than bytes, and each check mark is three bytes.
    // Escape sequences take no width, and a reset is added only when the cut falls inside an open
    // colour, as the last two checks compare.
    EXPECT_EQ(fit_to_width("abcdef", 4), "abcd");
    EXPECT_EQ(fit_to_width("abc", 10), "abc");
    EXPECT_EQ(fit_to_width("✓✓✓", 2), "✓✓");
    EXPECT_EQ(fit_to_width("\x1b[32mabcdef\x1b[0m", 3), "\x1b[32mabc\x1b[0m");
    EXPECT_EQ(fit_to_width("\x1b[32mab\x1b[0mcd", 3), "\x1b[32mab\x1b[0mc");
}

// A bar drawing into a recorder, with a clock the test moves.
struct Recorder {
    std::vector<std::string> writes;
    // Starts at the clock's epoch; tests move it forward to set the elapsed field.
    std::chrono::steady_clock::time_point clock{};

    // Width 0 is the default, and lines recorded at that width are not cut.
    ProgressTarget target(std::size_t width = 0) {
        return ProgressTarget{[this](std::string_view bytes) { writes.emplace_back(bytes); },
                              [width] { return width; }, Paint::Plain, [this] { return clock; }};
    }
};

TEST(ProgressBar, RedrawsOnlyWhenChangedAndLeavesTheFinishedLine) {
    Recorder recorder;
    {
        ProgressBar bar(2, ProgressStyle{run_template, "=>-"}, recorder.target());
        EXPECT_TRUE(recorder.writes.empty()) << "nothing is drawn before the first change";
        // The clock moves before the first draw, so every write shows 00:01:01.
        recorder.clock += 61s;
        // Each change draws at once. The line starts with a carriage return and ends with an
        // erase-to-end-of-line sequence, so no characters of a longer earlier line remain behind a
        // shorter one.
        bar.inc(1);
        // A message change redraws the line and advances the spinner one frame.
        bar.set_message("first");
        // The finished line replaces the spinner with two blanks, fills the bar to 2/2 and ends
        // with a newline. Leaving the block then writes nothing more, which keeps the count at
        // three.
        bar.finish_with_message("Done");
        bar.inc(1);  // after finishing, nothing changes
        EXPECT_EQ(bar.state().position, 2u);
    }
    ASSERT_EQ(recorder.writes.size(), 3u);
    EXPECT_EQ(recorder.writes[0], "\r⠋ [00:01:01] [====================>-------------------] 1/2 \x1b[K");
    EXPECT_EQ(recorder.writes[1],
              "\r⠙ [00:01:01] [====================>-------------------] 1/2 first\x1b[K");
    EXPECT_EQ(recorder.writes[2],
              "\r  [00:01:01] [========================================] 2/2 Done\x1b[K\n");
}

TEST(ProgressBar, FinishingMovesAnUnadvancedBarToItsFullLength) {
    Recorder recorder;
    ProgressBar bar(5, ProgressStyle{"{pos}/{len} {msg}", "=>-"}, recorder.target());
    bar.inc(3);
    // Finishing sets the position to the length, even though only 3 of 5 were counted.
    bar.finish_with_message("Done");
    EXPECT_EQ(recorder.writes.back(), "\r5/5 Done\x1b[K\n");
}

TEST(ProgressBar, SpinnerShowsItsMessagesAndEndsWithANewline) {
    Recorder recorder;
    {
        ProgressBar spinner(1, ProgressStyle{spinner_template, "=>-"}, recorder.target());
        spinner.set_message("Authenticating...");
        // The spinner draws only on changes, so its two messages give exactly two writes.
        spinner.finish_with_message("✓ Authenticated");
    }
    EXPECT_EQ(recorder.writes, (std::vector<std::string>{"\r⠋ [00:00:00] Authenticating...\x1b[K",
                                                         "\r  [00:00:00] ✓ Authenticated\x1b[K\n"}));
}

TEST(ProgressBar, UnfinishedBarEndsItsLineWhenReleased) {
    Recorder recorder;
    {
        ProgressBar bar(3, ProgressStyle{"{pos}", "=>-"}, recorder.target());
        bar.inc(1);
    }
    // Released before finishing, the bar writes a lone newline, so later output starts on a fresh
    // line.
    EXPECT_EQ(recorder.writes, (std::vector<std::string>{"\r1\x1b[K", "\n"}));
}

TEST(ProgressBar, LineIsCutToTheTerminalWidth) {
    Recorder recorder;
    ProgressBar bar(1, ProgressStyle{"{msg}", "=>-"}, recorder.target(5));
    bar.set_message("a long request name");
    // Only the five visible characters count toward the width; the carriage return and the erase
    // sequence are added around the cut text.
    EXPECT_EQ(recorder.writes.back(), "\ra lon\x1b[K");
}

TEST(ProgressBar, HiddenBarStillKeepsItsState) {
    // With std::nullopt as the target the bar is hidden and nothing is drawn, yet inc, set_message
    // and finish still update the state.
    ProgressBar bar(4, ProgressStyle{run_template, "=>-"}, std::nullopt);
    bar.inc(1);
    bar.set_message("x");
    EXPECT_EQ(bar.state().position, 1u);
    bar.finish_with_message("Done");
    EXPECT_EQ(bar.state().position, 4u);
    EXPECT_EQ(bar.state().message, "Done");
}

}  // namespace
}  // namespace vexmoor::platform
