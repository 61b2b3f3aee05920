// The one file that speaks to ncurses.
#include "tui/terminal.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include <curses.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "platform/log.hpp"
#include "platform/output.hpp"
#include "platform/terminal.hpp"
#include "tui/frame_writer.hpp"
#include "tui/signal_restore.hpp"

namespace vexmoor::tui {

namespace {

// Long enough for a terminal to send a key sequence whole, short enough that
// a lone Esc feels immediate.
constexpr int escape_delay_ms = 25;

// The colour numbers of terminfo's setaf and setab.
int colour_number(Colour colour) {
    switch (colour) {
        case Colour::Default:
            return -1;
        case Colour::Black:
            return COLOR_BLACK;
        case Colour::Red:
            return COLOR_RED;
        case Colour::Green:
            return COLOR_GREEN;
        case Colour::Yellow:
            return COLOR_YELLOW;
        case Colour::Blue:
            return COLOR_BLUE;
        case Colour::Magenta:
            return COLOR_MAGENTA;
        case Colour::Cyan:
            return COLOR_CYAN;
        case Colour::White:
            return COLOR_WHITE;
    }
    return -1;
}

// Every string this file writes itself comes through here, so that none
// carries padding markers to the screen.
std::string terminfo_string(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    // terminfo answers (char*)-1 for a name that is no string capability.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return {};
    return without_padding(value);
}

VexMoorError curses_failure(const char* what) { return VexMoorError::io(std::string(what) + " failed"); }

// One capability of the terminal's terminfo entry, with its parameters
// filled in; empty where the terminal lacks it.
std::string with_parameters(const std::string& capability, int first, int second = 0) {
    if (capability.empty()) return {};
    const char* filled = tiparm(capability.c_str(), first, second);
    return filled == nullptr ? std::string() : std::string(filled);
}

// The sequences the frames are written with. The screen library only sets
// the terminal up, reads the keys and clears; the frames themselves go out
// in one write each, which keeps the view cheap for the terminal too.
Result<ControlCodes> control_codes(ColourMode colours) {
    const std::string move_template = terminfo_string("cup");
    if (move_template.empty())
        return error::fail(curses_failure("Finding how the terminal moves its cursor"));
    ControlCodes codes;
    codes.move_to = [move_template](int x, int y) { return with_parameters(move_template, y, x); };
    codes.bold = terminfo_string("bold");
    codes.plain = terminfo_string("sgr0");
    const std::string foreground_template = terminfo_string("setaf");
    const std::string background_template = terminfo_string("setab");
    if (colours == ColourMode::Colour && tigetnum(const_cast<char*>("colors")) >= 8 &&
        !foreground_template.empty() && !background_template.empty()) {
        codes.plain = terminfo_string("op") + codes.plain;
        for (std::size_t i = 0; i < colour_count; ++i) {
            const int number = colour_number(static_cast<Colour>(i));
            if (number < 0) continue;
            codes.foreground[i] = with_parameters(foreground_template, number);
            codes.background[i] = with_parameters(background_template, number);
        }
    }
    const bool wraps_at_once =
        tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
    codes.last_cell = wraps_at_once ? LastCell::Scrolls : LastCell::Writable;
    return codes;
}

// What the screen library writes when it gives the terminal back, in its
// order, for a signal that ends the process before the library can: plain
// attributes, the cursor shown, the normal screen, keypad transmit off (or
// the shell's arrow keys send the application sequences).
std::string restore_sequence() {
    return terminfo_string("sgr0") + terminfo_string("cnorm") + terminfo_string("rmcup") +
           terminfo_string("rmkx");
}

}  // namespace

struct Terminal::State {
    // First, so that it ends last: the held log lines are written once the
    // terminal is given back.
    std::optional<platform::log::LineHold> held_log;
    SignalRestore signals;
    std::FILE* keyboard = nullptr;
    SCREEN* screen = nullptr;
    bool cursor_hidden = false;
    bool restored = false;
    bool screen_started = false;
    ControlCodes codes;
    // What the terminal shows; absent until the first frame.
    std::optional<Screen> shown;
    // The frame being painted; the two change places once it is shown.
    Screen next{0, 0};
    // The bytes of one frame, kept to reuse their room.
    std::string output;

    ~State() {
        if (screen_started && !restored) {
            endwin();
            cursor_hidden = false;
        }
        signals.disarm();
        if (screen != nullptr) delscreen(screen);
        if (keyboard != nullptr) std::fclose(keyboard);
    }

    int keyboard_fd() const { return ::fileno(keyboard); }

    // Has the screen library blank the whole terminal for real: it does not
    // know what the frames wrote.
    static Result<void> clear_terminal() {
        clearok(curscr, TRUE);
        if (werase(stdscr) == ERR || wrefresh(stdscr) == ERR)
            return error::fail(curses_failure("Clearing the terminal"));
        return {};
    }
};

Terminal::Terminal(std::unique_ptr<State> state) : state_(std::move(state)) {}

Terminal::~Terminal() = default;

Result<std::unique_ptr<Terminal>> Terminal::open(ColourMode colours) {
    auto state = std::make_unique<State>();
    if (platform::same_terminal(platform::Stream::Stdout, platform::Stream::Stderr))
        state->held_log.emplace();
    state->keyboard = std::fopen("/dev/tty", "r");
    if (state->keyboard == nullptr) return error::fail(VexMoorError::io_from_errno(errno));
    termios before{};
    if (::tcgetattr(STDOUT_FILENO, &before) != 0) return error::fail(VexMoorError::io_from_errno(errno));

    state->screen = newterm(nullptr, stdout, state->keyboard);
    if (state->screen == nullptr) return error::fail(curses_failure("Starting the terminal screen"));
    set_term(state->screen);
    set_escdelay(escape_delay_ms);
    state->screen_started = true;
    state->signals.arm(STDOUT_FILENO, before, restore_sequence());

    if (raw() == ERR || noecho() == ERR || keypad(stdscr, TRUE) == ERR)
        return error::fail(curses_failure("Switching the terminal to raw mode"));
    state->codes = TRY(control_codes(colours));
    state->cursor_hidden = curs_set(0) != ERR;
    TRY(State::clear_terminal());
    return std::unique_ptr<Terminal>(new Terminal(std::move(state)));
}

Size Terminal::size() const { return {getmaxx(stdscr), getmaxy(stdscr)}; }

bool Terminal::cursor_hidden() const { return state_->cursor_hidden; }

Result<std::optional<Event>> Terminal::poll_event(std::chrono::milliseconds timeout) {
    const auto read_ready = []() -> std::optional<Event> {
        wtimeout(stdscr, 0);
        wint_t key = 0;
        switch (wget_wch(stdscr, &key)) {
            case OK:
                if (key == 27) return KeyPress{KeyPress::Kind::Escape};
                return KeyPress{KeyPress::Kind::Character, static_cast<char32_t>(key)};
            case KEY_CODE_YES:
                if (key == KEY_RESIZE) return Resize{};
                return KeyPress{KeyPress::Kind::Other};
            default:
                return std::nullopt;
        }
    };
    // ncurses may hold keys it has read already, which poll() cannot see.
    if (auto ready = read_ready(); ready || timeout.count() <= 0) return ready;

    pollfd keyboard{state_->keyboard_fd(), POLLIN, 0};
    const int polled = ::poll(&keyboard, 1, static_cast<int>(timeout.count()));
    // A resize signal interrupts the wait; ncurses then reports the resize.
    if (polled < 0 && errno != EINTR) return error::fail(VexMoorError::io_from_errno(errno));
    if (polled > 0 && (keyboard.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return error::fail(VexMoorError::io_from_errno(EIO));
    return read_ready();
}

Result<void> Terminal::draw(const std::function<void(Screen&)>& paint) {
    const auto [width, height] = size();
    auto& shown = state_->shown;
    auto& next = state_->next;
    if (!shown || shown->width() != width || shown->height() != height) {
        // After a resize the terminal's picture is not known: start from blank.
        if (shown) TRY(State::clear_terminal());
        shown.emplace(width, height);
        next = Screen(width, height);
    } else {
        next.clear();
    }
    paint(next);
    auto& output = state_->output;
    output.clear();
    write_frame_changes(*shown, next, state_->codes, output);
    std::swap(*shown, next);
    if (output.empty()) return {};
    return platform::write_stdout(output);
}

Result<void> Terminal::restore() {
    if (state_->restored) return {};
    static_cast<void>(State::clear_terminal());
    state_->restored = true;
    state_->signals.disarm();
    const bool ended = endwin() != ERR;
    state_->held_log.reset();
    if (!ended) return error::fail(curses_failure("Restoring the terminal"));
    state_->cursor_hidden = false;
    return {};
}

}  // namespace vexmoor::tui
