#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "error/error.hpp"
#include "tui/screen.hpp"

namespace vexmoor::tui {

// Whether the terminal shows the colours of the cells; bold stays either way.
enum class ColourMode { Colour, Plain };

struct KeyPress {
    enum class Kind { Character, Escape, Other };
    Kind kind = Kind::Other;
    // The character for Kind::Character.
    char32_t character = 0;
};
struct Resize {};
using Event = std::variant<KeyPress, Resize>;

struct Size {
    int width = 0;
    int height = 0;
};

// The whole terminal on standard output, keys read from the controlling
// terminal (so that a redirected standard input does not matter). While it
// is open the terminal is in raw mode on the alternate screen with the cursor
// hidden; a signal that ends the process meanwhile restores it first.
class Terminal {
public:
    // Takes the terminal over and clears it. A step that fails undoes the
    // steps before it and gives the Io case.
    static Result<std::unique_ptr<Terminal>> open(ColourMode colours);
    // Restores the terminal unless restore() already did; failures are ignored.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    Size size() const;
    // The next key or resize, waiting at most `timeout` (zero: only what is
    // already there); nothing when none came. The Io case when the terminal
    // cannot be read any more.
    Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout);
    // Has `paint` paint a new frame onto a blank screen of the terminal's
    // size, then shows it, writing only the cells that differ from the frame
    // before.
    Result<void> draw(const std::function<void(Screen&)>& paint);
    // Clears the screen and gives the terminal back: raw mode off, normal
    // screen, cursor shown. Later calls, and the destructor, do nothing.
    Result<void> restore();
    bool cursor_hidden() const;

    struct State;

private:
    explicit Terminal(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vexmoor::tui
