#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::platform {

// Whether progress bars and spinners draw at all: standard error must be a
// terminal, NO_COLOR unset and TERM set to a terminal type other than dumb.
bool progress_drawing_allowed();

enum class Paint { Ansi, Plain };

// What a template placeholder shows at one moment.
struct ProgressState {
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    std::string message;
    std::chrono::steady_clock::duration elapsed{};
    std::size_t spinner_frame = 0;
    bool finished = false;
};

// A line template such as "{spinner:.green} [{elapsed_precise}] {msg}".
// Placeholders: spinner, elapsed_precise, bar (with a width and a done/rest
// colour pair, "{bar:40.cyan/blue}"), pos, len, msg; "{{" and "}}" are literal
// braces; an unknown placeholder is shown as written.
class ProgressTemplate {
public:
    static ProgressTemplate parse(std::string_view text);

    // `progress_chars` is done cell, head cell, rest cell ("=>-").
    std::string render(const ProgressState& state, std::string_view progress_chars, Paint paint) const;

private:
    struct Piece {
        std::string literal;  // used when `key` is empty
        std::string key;
        std::size_t width = 0;
        std::string colour;
        std::string rest_colour;
    };
    std::vector<Piece> pieces_;
};

struct ProgressStyle {
    std::string template_text;
    std::string progress_chars = "=>-";
};

// Where a bar draws: a sink taking the terminal bytes, the line width in
// columns (0: unlimited), whether to colour, and the clock.
struct ProgressTarget {
    std::function<void(std::string_view)> sink;
    std::function<std::size_t()> width;
    Paint paint = Paint::Ansi;
    std::function<std::chrono::steady_clock::time_point()> now;

    // Standard error with its current width; none when drawing is not allowed.
    static std::optional<ProgressTarget> standard_error();
};

// One progress bar or spinner on one line. It is redrawn only when the program
// changes it; there is no ticking in the background. A finished bar's line
// stays on the terminal.
class ProgressBar {
public:
    // Draws on standard error, or nowhere when drawing is not allowed there.
    ProgressBar(std::uint64_t length, ProgressStyle style);
    ProgressBar(std::uint64_t length, ProgressStyle style, std::optional<ProgressTarget> target);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void set_message(std::string message);
    void inc(std::uint64_t delta);
    // Moves to the full length, shows `message` and ends the line.
    void finish_with_message(std::string message);

    const ProgressState& state() const { return state_; }

private:
    void draw();

    ProgressStyle style_;
    ProgressTemplate template_;
    std::optional<ProgressTarget> target_;
    std::chrono::steady_clock::time_point started_;
    ProgressState state_;
    bool drawn_ = false;
};

// Cuts a line with colour escapes to `columns` visible characters, keeping
// the escapes and closing an open colour.
std::string fit_to_width(std::string_view line, std::size_t columns);

}  // namespace vexmoor::platform
