/*
 * Turns a RunUiState into the full-screen layout. render_run_view picks one of two layouts by
 * state.finished. Each layout splits the screen into stacked rows and draws every row as a titled
 * block around a paragraph, gauge or list, whose lines come from the builder functions here. The
 * running layout shows overview, progress, status, recent results and controls. The finished
 * layout replaces progress and recent results with the final summary, which
 * build_summary_view_data makes from the runner's results.
 */
#include "report/run_view.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "report/summary.hpp"
#include "tui/block.hpp"
#include "tui/gauge.hpp"
#include "tui/layout.hpp"
#include "tui/list.hpp"
#include "tui/paragraph.hpp"

namespace vexmoor::report {

namespace {

using tui::Colour;
using tui::Line;
using tui::Span;

// Heights of the stacked areas. Each is the whole block, border included, because render_in_block
// draws the widget inside Block::inner. The two _min_ values are lower bounds passed as
// Constraint::min rather than fixed lengths.
constexpr int overview_rows = 4;
constexpr int progress_rows = 5;
constexpr int status_rows = 6;
constexpr int recent_min_rows = 8;
constexpr int controls_rows = 3;
constexpr int final_summary_rows = 10;
constexpr int finished_status_min_rows = 8;

Span plain(std::string text) { return {std::move(text), {}}; }
Span coloured(std::string text, Colour colour) { return {std::move(text), tui::fg(colour)}; }
Span bold(std::string text) { return {std::move(text), tui::bold()}; }

Span mark(bool passed) { return passed ? coloured("✓", Colour::Green) : coloured("✗", Colour::Red); }

// The block is drawn over the full area first, then the widget into its inner part, so the frame
// stays around the content.
void render_in_block(tui::Screen& screen, tui::Rect area, const std::string& title, const auto& widget) {
    tui::Block(title).render(screen, area);
    widget.render(screen, tui::Block::inner(area));
}

// The total duration is added only once the runner's totals exist, after RunFinished. Elapsed time
// shows one decimal: 3.14159 seconds appears as "3.1s".
std::vector<Line> overview_lines(const RunUiState& state, double elapsed_seconds) {
    std::string counts =
        fmt::format("Passed: {}  Failed: {}  Elapsed: {:.1f}s", state.passed, state.failed, elapsed_seconds);
    if (state.summary) counts += fmt::format("  Total duration: {}ms", state.summary->total_duration_ms);
    return {Line({{state.finished ? "Run complete" : "Running API tests", tui::bold(Colour::Cyan)}}),
            Line(std::move(counts))};
}

// Describe has one overload per AuthStatus alternative, so std::visit does not compile if an
// alternative is added without a case here.
Line auth_line(const AuthStatus& auth) {
    struct Describe {
        Line operator()(const auth_status::Skipped&) const { return Line("Auth: skipped"); }
        Line operator()(const auth_status::Pending&) const { return Line("Auth: pending"); }
        Line operator()(const auth_status::Running&) const {
            return Line({plain("Auth: "), coloured("running", Colour::Yellow)});
        }
        Line operator()(const auth_status::Succeeded&) const {
            return Line({plain("Auth: "), coloured("ok", Colour::Green)});
        }
        Line operator()(const auth_status::Failed& failed) const {
            return Line(
                {plain("Auth: "), coloured("failed", Colour::Red), plain(" (" + failed.message + ")")});
        }
    };
    return std::visit(Describe{}, auth);
}

// Always four lines in this order: auth, active request, last error, exit hint.
std::vector<Line> status_lines(const RunUiState& state) {
    std::vector<Line> lines{auth_line(state.auth)};
    // Between requests the active slot is empty: it reads "waiting" while the run goes on and
    // "none" after.
    if (state.active_request)
        lines.push_back(Line({plain("Active: "), coloured(*state.active_request, Colour::Cyan)}));
    else
        lines.push_back(Line(state.finished ? "Active: none" : "Active: waiting"));
    if (state.last_error)
        lines.push_back(Line({plain("Last error: "), coloured(*state.last_error, Colour::Red)}));
    else
        lines.push_back(Line("Last error: none"));
    if (state.finished)
        lines.push_back(Line({plain("Exit: "), coloured("Press Esc or q to exit", Colour::Yellow)}));
    else
        lines.push_back(Line("Exit: available after run completes"));
    return lines;
}

std::vector<Line> recent_items(const RunUiState& state) {
    // A single placeholder line stands in until the first RequestFinished.
    if (state.recent.empty()) return {Line("No completed requests yet")};
    std::vector<Line> items;
    items.reserve(state.recent.size());
    for (const auto& result : state.recent) {
        // Only the first error is shown. A failed "login" that took 12 ms with the first error
        // "timeout" shows ✗ then " login  12ms  timeout".
        std::string text = fmt::format(" {}  {}ms", result.request_name, result.duration_ms);
        // A failure without errors still gets the two separating spaces.
        if (!result.success) text += "  " + (result.errors.empty() ? std::string() : result.errors.front());
        items.push_back(Line({mark(result.success), plain(std::move(text))}));
    }
    return items;
}

std::vector<Line> final_summary_lines(const RunUiState& state) {
    // Empty before RunFinished. render_finished runs only once finished is set, and that event
    // also sets summary.
    if (!state.summary) return {};
    // data refers into state.results, so it is used only within this call.
    const auto data = build_summary_view_data(*state.summary, state.results);
    std::vector<Line> lines;
    lines.push_back(Line({bold("Total: "), plain(std::to_string(data.total)), plain("    "), bold("Passed: "),
                          coloured(std::to_string(data.passed), Colour::Green), plain("    "),
                          bold("Failed: "), coloured(std::to_string(data.failed), Colour::Red)}));
    // pass_rate is already a percentage: 3 passed of 4 shows "75.0%".
    lines.push_back(
        Line({bold("Success rate: "), plain(fmt::format("{:.1f}%", data.pass_rate)), plain("    "),
              bold("Duration: "), plain(fmt::format("{}ms", data.total_duration_ms))}));
    lines.push_back(Line());
    lines.push_back(Line({{"Test results:", tui::bold(Colour::Cyan)}}));
    if (data.cases.empty()) lines.push_back(Line("  (no test results)"));
    for (const auto& item : data.cases) {
        lines.push_back(
            Line({mark(item.passed), plain(fmt::format(" {}  {}ms", item.name, item.duration_ms))}));
        // Passed cases list no errors. A failed case lists each error on its own line, or a
        // placeholder when it has none.
        if (item.passed) continue;
        if (item.errors.empty()) lines.push_back(Line("  (no error details)"));
        for (const auto& error : item.errors)
            lines.push_back(Line({coloured("  - ", Colour::Red), plain(error)}));
    }
    return lines;
}

Line controls_line(const RunUiState& state) {
    if (!state.finished) return Line("Run in progress");
    return Line({plain("Press "), coloured("Esc", Colour::Yellow), plain(" or "),
                 coloured("q", Colour::Yellow), plain(" to exit")});
}

// A total of 0 gives an empty gauge instead of dividing by zero. For example, 3 completed of 12
// gives 0.25.
double completed_ratio(const RunUiState& state) {
    if (state.total == 0) return 0.0;
    return static_cast<double>(state.completed) / static_cast<double>(state.total);
}

void render_running(const RunUiState& state, double elapsed_seconds, tui::Screen& screen) {
    const auto areas = tui::split_vertically(
        screen.area(), {tui::Constraint::length(overview_rows), tui::Constraint::length(progress_rows),
                        tui::Constraint::length(status_rows), tui::Constraint::min(recent_min_rows),
                        tui::Constraint::length(controls_rows)});
    render_in_block(screen, areas[0], "Overview",
                    tui::Paragraph(overview_lines(state, elapsed_seconds), tui::Wrap::None));
    render_in_block(
        screen, areas[1], "Progress",
        tui::Gauge(completed_ratio(state), fmt::format("{} / {} complete", state.completed, state.total),
                   tui::Style{.foreground = Colour::Blue, .background = Colour::Black}));
    render_in_block(screen, areas[2], "Status", tui::Paragraph(status_lines(state), tui::Wrap::Words));
    render_in_block(screen, areas[3], "Recent results", tui::List(recent_items(state)));
    render_in_block(screen, areas[4], "Controls", tui::Paragraph({controls_line(state)}, tui::Wrap::None));
}

void render_finished(const RunUiState& state, double elapsed_seconds, tui::Screen& screen) {
    const auto areas = tui::split_vertically(
        screen.area(),
        {tui::Constraint::length(overview_rows), tui::Constraint::length(final_summary_rows),
         tui::Constraint::min(finished_status_min_rows), tui::Constraint::length(controls_rows)});
    render_in_block(screen, areas[0], "Overview",
                    tui::Paragraph(overview_lines(state, elapsed_seconds), tui::Wrap::None));
    render_in_block(screen, areas[1], "Final summary",
                    tui::Paragraph(final_summary_lines(state), tui::Wrap::Words));
    render_in_block(screen, areas[2], "Status", tui::Paragraph(status_lines(state), tui::Wrap::Words));
    render_in_block(screen, areas[3], "Controls", tui::Paragraph({controls_line(state)}, tui::Wrap::None));
}

}  // namespace

void render_run_view(const RunUiState& state, double elapsed_seconds, tui::Screen& screen) {
    // The layout switches for good once RunFinished sets finished.
    if (state.finished)
        render_finished(state, elapsed_seconds, screen);
    else
        render_running(state, elapsed_seconds, screen);
}

}  // namespace vexmoor::report
