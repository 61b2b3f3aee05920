/*
 * Checks render_run_view, which draws a RunUiState and an elapsed time into a tui::Screen as
 * stacked frames: Overview, Progress, Status, Recent results or Final summary, and Controls. Each
 * test builds state through the same events the runner sends, renders at a fixed size and compares
 * whole rows, or slices of rows, with text built by framed. Any change in a frame's height shifts
 * the row numbers used below. Once RunFinished arrives, Recent results becomes the Final summary,
 * and the Status and Controls frames change their text.
 */
#include "report/run_view.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/run_ui_state.hpp"
#include "tui/cells.hpp"

namespace vexmoor::report {
namespace {

using namespace runner::event;

// Unlike passed, this helper defaults success to false, so a result with no errors is still a
// failure.
request::ExecutionResult result(std::string name, std::uint64_t ms, std::vector<std::string> errors = {},
                                bool success = false) {
    request::ExecutionResult out;
    out.request_name = std::move(name);
    out.duration_ms = ms;
    out.errors = std::move(errors);
    out.success = success;
    return out;
}
request::ExecutionResult passed(std::string name, std::uint64_t ms) {
    return result(std::move(name), ms, {}, true);
}

// Elapsed is in seconds and shown with one decimal, so the default 2.34 prints as 2.3s.
std::vector<std::string> render(const RunUiState& state, int width, int height, double elapsed = 2.34) {
    tui::Screen screen(width, height);
    render_run_view(state, elapsed, screen);
    return screen.rows_text();
}

std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Completes each expected row to `width` columns the way a frame does: a row
// that starts with "┌" or "└" runs on in "─" to its corner, one that starts
// with "│" runs on in blanks to the right border.
std::vector<std::string> framed(const std::vector<std::string>& rows, int width) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        // One column is kept for the closing corner or border: "└" at width 100 takes one column,
        // gets 98 "─" and then "┘".
        const int missing = width - 1 - tui::display_width(row);
        if (row.starts_with("┌"))
            out.push_back(row + repeat("─", missing) + "┐");
        else if (row.starts_with("└"))
            out.push_back(row + repeat("─", missing) + "┘");
        else
            out.push_back(row + std::string(static_cast<std::size_t>(missing), ' ') + "│");
    }
    return out;
}

std::vector<std::string> blank_rows(int count) {
    return std::vector<std::string>(static_cast<std::size_t>(count), "│");
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The results of a run of five requests, kept where the runner would keep
// them: a finished view reads them in place.
const std::vector<request::ExecutionResult>& five_results() {
    // Static, so the vector outlives every state, because a finished RunUiState refers to these
    // results instead of copying them. The durations add up to 58 ms; two requests pass and three
    // fail, and "d silent" fails with no error text.
    static const std::vector<request::ExecutionResult> results = {
        passed("a passes", 12),
        result("b fails", 30, {"Expected status 200, got 500"}),
        passed("c third", 7),
        result("d silent", 4),
        result("e twice", 5, {"first problem", "second problem"}),
    };
    return results;
}

// Five requests behind a login: two done, the third on its way.
RunUiState run_in_progress() {
    const auto& results = five_results();
    RunUiState state(5, AuthSetup::Configured);
    state.apply(AuthStarted{});
    state.apply(AuthSucceeded{});
    state.apply(RequestStarted{"a passes"});
    state.apply(RequestFinished{results[0]});
    state.apply(RequestStarted{"b fails"});
    state.apply(RequestFinished{results[1]});
    // Started but not finished, so it shows as the active request.
    state.apply(RequestStarted{"c third"});
    return state;
}

RunUiState finished_run() {
    const auto& results = five_results();
    auto state = run_in_progress();
    // The remaining three finish without RequestStarted events; RunFinished then supplies the
    // totals and the list.
    for (std::size_t i = 2; i < results.size(); ++i) state.apply(RequestFinished{results[i]});
    state.apply(RunFinished{runner::compute_totals(results), results});
    return state;
}

TEST(RunView, RunningLayout) {
    // The interior is 98 columns, and 2 of 5 of 98 is 39.2, cut to 39 cells.
    const auto bar = "│" + repeat("█", 39);  // 2 of 5 of 98 columns
    // Of the thirty rows, the four fixed frames take 18 and Recent results takes the other 12: two
    // results, newest first, above eight blank rows. The label "2 / 5 complete" is 14 columns wide
    // and centred in the 98, starting after (98 − 14) / 2 = 42 columns, which here are the 39
    // gauge cells and three blanks.
    EXPECT_EQ(render(run_in_progress(), 100, 30),
              framed(joined({{
                                 "┌Overview",
                                 "│Running API tests",
                                 "│Passed: 1  Failed: 1  Elapsed: 2.3s",
                                 "└",
                                 "┌Progress",
                                 bar,
                                 bar + "   2 / 5 complete",
                                 bar,
                                 "└",
                                 "┌Status",
                                 "│Auth: ok",
                                 "│Active: c third",
                                 "│Last error: Expected status 200, got 500",
                                 "│Exit: available after run completes",
                                 "└",
                                 "┌Recent results",
                                 "│✗ b fails  30ms  Expected status 200, got 500",
                                 "│✓ a passes  12ms",
                             },
                             blank_rows(8),
                             {
                                 "└",
                                 "┌Controls",
                                 "│Run in progress",
                                 "└",
                             }}),
                     100));
}

// At either size the final summary is cut after four result lines; on the
// small terminal the Status frame gives up rows so that every frame stays whole.
TEST(RunView, FinishedLayoutCutsTheSummaryAfterFourResultLinesAndKeepsEveryFrameWhole) {
    // Elapsed 9.94 prints as 9.9s, the total duration is the 58 ms summed from the results, and 2
    // of 5 passed gives 40.0%. Only a, b with its error, and c fit in the four result lines, so d
    // and e are cut off.
    const std::vector<std::string> overview_and_summary = {
        "┌Overview",
        "│Run complete",
        "│Passed: 2  Failed: 3  Elapsed: 9.9s  Total duration: 58ms",
        "└",
        "┌Final summary",
        "│Total: 5    Passed: 2    Failed: 3",
        "│Success rate: 40.0%    Duration: 58ms",
        "│",
        "│Test results:",
        "│✓ a passes  12ms",
        "│✗ b fails  30ms",
        "│  - Expected status 200, got 500",
        "│✓ c third  7ms",
        "└",
    };
    struct Case {
        int width, height;
        std::vector<std::string> status_and_controls;
    };
    // At 100x30 the Status frame keeps its four lines and pads with seven blank rows. The last
    // error comes from "e twice", since the textless failure of "d silent" cleared the earlier
    // one, and Active reads none once the run is finished.
    const Case cases[] = {
        {100, 30,
         joined({{
                     "┌Status",
                     "│Auth: ok",
                     "│Active: none",
                     "│Last error: first problem",
                     "│Exit: Press Esc or q to exit",
                 },
                 blank_rows(7),
                 {
                     "└",
                     "┌Controls",
                     "│Press Esc or q to exit",
                     "└",
                 }})},
        // Status has three of its eight rows; Controls stays whole.
        {60,
         20,
         {
             "┌Status",
             "│Auth: ok",
             "└",
             "┌Controls",
             "│Press Esc or q to exit",
             "└",
         }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(finished_run(), c.width, c.height, 9.94),
                  framed(joined({overview_and_summary, c.status_and_controls}), c.width))
            << c.width << "x" << c.height;
}

TEST(RunView, StatusShowsEachStateOfTheLogin) {
    struct Case {
        std::vector<runner::RunEvent> events;
        AuthSetup setup;
        std::string auth_row;
    };
    const std::vector<Case> cases = {
        {{}, AuthSetup::NotConfigured, "│Auth: skipped"},
        {{}, AuthSetup::Configured, "│Auth: pending"},
        {{AuthStarted{}}, AuthSetup::Configured, "│Auth: running"},
        {{AuthStarted{}, AuthSucceeded{}}, AuthSetup::Configured, "│Auth: ok"},
        {{AuthStarted{}, AuthFailed{"HTTP status client error (401 Unauthorized)"}},
         AuthSetup::Configured,
         "│Auth: failed (HTTP status client error (401 Unauthorized))"},
    };
    for (const auto& c : cases) {
        RunUiState state(3, c.setup);
        for (const auto& event : c.events) state.apply(event);
        const auto rows = render(state, 60, 20);
        // At 60x20 the Overview takes rows 0 to 3 and Progress rows 4 to 8. The Status header is
        // therefore row 9, the login row 10 and the active row 11; with no request started, the
        // active row reads waiting.
        EXPECT_EQ(rows[10], framed({c.auth_row}, 60)[0]);
        EXPECT_EQ(rows[11], framed({"│Active: waiting"}, 60)[0]);
    }
}

TEST(RunView, ALongLastErrorWrapsAndPushesTheLinesAfterItOutOfTheBlock) {
    const auto checkout = result("checkout", 8,
                                 {"Validation failed: $.order.lines[0].sku expected \"ABC-123\" but the "
                                  "response held \"XYZ-999\""});
    RunUiState state(2, AuthSetup::NotConfigured);
    state.apply(RequestFinished{checkout});
    const auto rows = render(state, 60, 20);
    // A 60-column frame has 58 interior columns. "Last error: " plus the text up to "sku" fills
    // 51, and adding " expected" would pass 58, so the line breaks between those words. The block
    // stays at six rows, so the Exit row no longer appears.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 9, rows.begin() + 15),
              framed(
                  {
                      "┌Status",
                      "│Auth: skipped",
                      "│Active: waiting",
                      "│Last error: Validation failed: $.order.lines[0].sku",
                      "│expected \"ABC-123\" but the response held \"XYZ-999\"",
                      "└",
                  },
                  60));
}

TEST(RunView, RecentResultsShowTheNewestEightOfTen) {
    std::vector<request::ExecutionResult> results;
    for (int i = 1; i <= 10; ++i) results.push_back(passed("request " + std::to_string(i), 1));
    RunUiState state(10, AuthSetup::NotConfigured);
    for (const auto& recorded : results) state.apply(RequestFinished{recorded});
    // completed counts all ten, while recent keeps only eight.
    EXPECT_EQ(state.completed, 10u);
    EXPECT_EQ(state.recent.size(), 8u);
    const auto rows = render(state, 100, 30);
    std::vector<std::string> expected;
    for (int i = 10; i >= 3; --i) expected.push_back("│✓ request " + std::to_string(i) + "  1ms");
    expected.push_back("│");
    expected.push_back("│");
    // Rows 16 to 23 hold requests 10 down to 3, and the frame's two remaining interior rows stay
    // blank.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 16, rows.begin() + 26), framed(expected, 100));
    // With every request done, the gauge fills all 98 interior cells.
    EXPECT_EQ(rows[5], "│" + repeat("█", 98) + "│") << "the gauge is full";
}

TEST(RunView, AFailedResultWithoutErrorsShowsAnEmptyReasonAndNoErrorDetails) {
    const std::vector<request::ExecutionResult> results = {result("silent", 4)};
    RunUiState state(1, AuthSetup::NotConfigured);
    state.apply(RequestFinished{results[0]});
    // The reason column is empty, but its two separating blanks are still drawn. Since the failure
    // carried no text, the last error stays none.
    EXPECT_EQ(render(state, 100, 30)[16], framed({"│✗ silent  4ms  "}, 100)[0]);
    EXPECT_EQ(render(state, 100, 30)[12], framed({"│Last error: none"}, 100)[0]);

    state.apply(RunFinished{runner::compute_totals(results), results});
    const auto rows = render(state, 100, 30);
    // In the summary, a failure without errors gets a "(no error details)" line where an error
    // would be listed.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 8, rows.begin() + 11),
              framed({"│Test results:", "│✗ silent  4ms", "│  (no error details)"}, 100));
}

TEST(RunView, ARunOfNoRequestsShowsAnEmptyGaugeAndNoResults) {
    RunUiState state(0, AuthSetup::NotConfigured);
    auto rows = render(state, 60, 20);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.begin() + 9),
              framed({"┌Progress", "│", "│                      0 / 0 complete", "│", "└"}, 60));
    // With no results the Recent results frame still appears, with its header on row 15.
    EXPECT_EQ(rows[15], framed({"┌Recent results"}, 60)[0]);

    // A default RunFinished has zero totals; the rate then shows 0.0%, and the result list shows
    // its placeholder.
    state.apply(RunFinished{});
    rows = render(state, 60, 20);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 5, rows.begin() + 10),
              framed({"│Total: 0    Passed: 0    Failed: 0", "│Success rate: 0.0%    Duration: 0ms", "│",
                      "│Test results:", "│  (no test results)"},
                     60));
}

}  // namespace
}  // namespace vexmoor::report
