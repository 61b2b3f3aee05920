// The one file that speaks to ncurses.
#include "tui/terminal.hpp"

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include <curses.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "tui/cells.hpp"
#include "tui/signal_restore.hpp"

namespace vexmoor::tui {

namespace {

// Long enough for a terminal to send a key sequence whole, short enough that
// a lone Esc feels immediate.
constexpr int escape_delay_ms = 25;

short curses_colour(Colour colour) {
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

std::string terminfo_string(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

VexMoorError curses_failure(const char* what) { return VexMoorError::io(std::string(what) + " failed"); }

}  // namespace

struct Terminal::State {
    SignalRestore signals;
    std::FILE* keyboard = nullptr;
    SCREEN* screen = nullptr;
    ColourMode colours = ColourMode::Plain;
    bool cursor_hidden = false;
    bool restored = false;
    bool screen_started = false;
    std::optional<Screen> shown;
    std::map<std::pair<Colour, Colour>, short> pairs;
    bool default_colours = false;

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

    // Colour pairs are made on first use: terminals offer few (64 on
    // "screen"), far fewer than the combinations of nine colours.
    short pair_for(const Style& style) {
        if (colours == ColourMode::Plain) return 0;
        if (style.foreground == Colour::Default && style.background == Colour::Default) return 0;
        const auto key = std::make_pair(style.foreground, style.background);
        if (const auto known = pairs.find(key); known != pairs.end()) return known->second;
        const auto next = static_cast<short>(pairs.size() + 1);
        if (next >= COLOR_PAIRS || init_pair(next, colour_number(style.foreground, Layer::Foreground),
                                             colour_number(style.background, Layer::Background)) == ERR)
            return 0;
        pairs.emplace(key, next);
        return next;
    }

    enum class Layer { Foreground, Background };
    // The terminal's own colours where it can keep them, else white on black.
    short colour_number(Colour colour, Layer layer) const {
        if (colour != Colour::Default || default_colours) return curses_colour(colour);
        return layer == Layer::Foreground ? COLOR_WHITE : COLOR_BLACK;
    }

    void start_colours() {
        if (colours == ColourMode::Plain || !has_colors() || start_color() == ERR) {
            colours = ColourMode::Plain;
            return;
        }
        default_colours = use_default_colors() != ERR;
    }

    void put_cell(int x, int y, const Cell& cell) {
        if (cell.symbol.empty()) return;
        std::u32string points = code_points_of(cell.symbol);
        std::wstring wide(points.begin(), points.end());
        const attr_t attributes = cell.style.weight == Weight::Bold ? A_BOLD : A_NORMAL;
        cchar_t character;
        setcchar(&character, wide.c_str(), attributes, pair_for(cell.style), nullptr);
        // The bottom-right cell reports an error because the cursor cannot
        // move past it; the cell is written all the same.
        mvwadd_wch(stdscr, y, x, &character);
    }
};

Terminal::Terminal(std::unique_ptr<State> state) : state_(std::move(state)) {}

Terminal::~Terminal() = default;

Result<std::unique_ptr<Terminal>> Terminal::open(ColourMode colours) {
    auto state = std::make_unique<State>();
    state->colours = colours;
    state->keyboard = std::fopen("/dev/tty", "r");
    if (state->keyboard == nullptr) return error::fail(VexMoorError::io_from_errno(errno));
    termios before{};
    if (::tcgetattr(STDOUT_FILENO, &before) != 0) return error::fail(VexMoorError::io_from_errno(errno));

    state->screen = newterm(nullptr, stdout, state->keyboard);
    if (state->screen == nullptr) return error::fail(curses_failure("Starting the terminal screen"));
    set_term(state->screen);
    set_escdelay(escape_delay_ms);
    state->screen_started = true;
    state->signals.arm(STDOUT_FILENO, before,
                       terminfo_string("rmcup") + terminfo_string("cnorm") + terminfo_string("sgr0"));

    if (raw() == ERR || noecho() == ERR || keypad(stdscr, TRUE) == ERR)
        return error::fail(curses_failure("Switching the terminal to raw mode"));
    state->start_colours();
    state->cursor_hidden = curs_set(0) != ERR;
    if (werase(stdscr) == ERR || wrefresh(stdscr) == ERR)
        return error::fail(curses_failure("Clearing the terminal"));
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

Result<void> Terminal::draw(const Screen& frame) {
    auto& shown = state_->shown;
    if (!shown || shown->width() != frame.width() || shown->height() != frame.height()) {
        // After a resize the terminal's picture is not known: paint it whole.
        if (shown) clearok(curscr, TRUE);
        werase(stdscr);
        shown.emplace(frame.width(), frame.height());
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) state_->put_cell(x, y, frame.at(x, y));
    } else {
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (!(frame.at(x, y) == shown->at(x, y))) state_->put_cell(x, y, frame.at(x, y));
    }
    *shown = frame;
    if (wnoutrefresh(stdscr) == ERR || doupdate() == ERR)
        return error::fail(curses_failure("Drawing the screen"));
    return {};
}

Result<void> Terminal::restore() {
    if (state_->restored) return {};
    werase(stdscr);
    wrefresh(stdscr);
    state_->restored = true;
    state_->signals.disarm();
    if (endwin() == ERR) return error::fail(curses_failure("Restoring the terminal"));
    state_->cursor_hidden = false;
    return {};
}

}  // namespace vexmoor::tui
