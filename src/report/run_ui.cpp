/*
 * Runs the full-screen view of a run. start opens the terminal in the chosen colour mode. apply
 * folds each runner event into state_ and redraws. After the run, wait_for_exit keeps redrawing on
 * resizes until an exit key arrives, then restores the terminal. Input read during apply is
 * drained without waiting and only resizes are acted on there, so keys pressed mid-run are
 * dropped.
 */
#include "report/run_ui.hpp"

#include <chrono>
#include <utility>

#include "platform/environment.hpp"
#include "report/run_view.hpp"

namespace vexmoor::report {

namespace {

constexpr std::chrono::milliseconds no_wait{0};
constexpr std::chrono::milliseconds key_wait{100};

tui::ColourMode view_colours() {
    // Computed once per process. NO_COLOR set to a non-empty value gives plain output, while an
    // unset or empty one keeps colour.
    static const tui::ColourMode mode = [] {
        const auto no_color = platform::env_var("NO_COLOR");
        return no_color && !no_color->empty() ? tui::ColourMode::Plain : tui::ColourMode::Colour;
    }();
    return mode;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What q sends with Ctrl held: modifier keys are not examined, so it leaves
// like q itself (and Alt+q arrives as Esc, then q).
constexpr char32_t control_q = U'\x11';

bool is_exit_key(const tui::KeyPress& key) {
    switch (key.kind) {
        case tui::KeyPress::Kind::Escape:
            return true;
        case tui::KeyPress::Kind::Character:
            return key.character == U'q' || key.character == control_q;
        case tui::KeyPress::Kind::Other:
            return false;
    }
    // Reached only for a kind value outside the three enumerators.
    return false;
}

}  // namespace

Result<std::unique_ptr<RunUi>> RunUi::start(std::size_t total, AuthSetup auth_setup) {
    auto terminal = TRY(tui::Terminal::open(view_colours()));
    return std::unique_ptr<RunUi>(new RunUi(std::move(terminal), RunUiState(total, auth_setup)));
}

Result<void> RunUi::apply(runner::RunEvent event) {
    state_.apply(std::move(event));
    // A zero wait returns at once, so the loop ends as soon as nothing is pending. Each resize
    // redraws the old state, and the final draw below shows the new one.
    while (const auto pending = TRY(terminal_->poll_event(no_wait)))
        if (std::holds_alternative<tui::Resize>(*pending)) TRY(draw());
    return draw();
}

Result<void> RunUi::draw() {
    return terminal_->draw(
        [this](tui::Screen& frame) { render_run_view(state_, seconds_since(state_.started_at), frame); });
}

Result<RunUi::Next> RunUi::handle(const tui::Event& event) {
    if (std::holds_alternative<tui::Resize>(event)) {
        TRY(draw());
        return Next::Stay;
    }
    const auto& key = std::get<tui::KeyPress>(event);
    // Exit keys count only once state_.finished is set; before that, every key keeps the view
    // open.
    return state_.finished && is_exit_key(key) ? Next::Leave : Next::Stay;
}

Result<void> RunUi::wait_for_exit() {
    TRY(draw());
    for (;;) {
        // Events already pending are handled without waiting. Only when none is left does the next
        // poll block for up to key_wait (100 ms), so the loop does not spin.
        while (const auto ready = TRY(terminal_->poll_event(no_wait)))
            if (TRY(handle(*ready)) == Next::Leave) return terminal_->restore();
        if (const auto next = TRY(terminal_->poll_event(key_wait)))
            if (TRY(handle(*next)) == Next::Leave) return terminal_->restore();
    }
}

}  // namespace vexmoor::report
