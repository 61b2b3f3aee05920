/*
 * Draws single-line progress bars and spinners on a terminal. ProgressTemplate::parse splits a
 * template into literal and placeholder pieces once, and render turns those pieces and a
 * ProgressState into one line of text. ProgressBar owns the parsed template, the state and an
 * optional ProgressTarget. set_message, inc and finish_with_message update the state and call
 * draw, which stamps the elapsed time, renders, trims to the target's width and hands the bytes to
 * the sink. The spinner advances one frame per draw, not with time, and without a target updates
 * only change the state.
 */
#include "platform/progress.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/environment.hpp"
#include "platform/output.hpp"
#include "platform/style.hpp"
#include "platform/terminal.hpp"
#include "platform/utf8.hpp"

namespace vexmoor::platform {

namespace {

// render picks a frame by spinner_frame modulo the array size, so frame 12 shows the glyph at
// index 2.
constexpr std::array<std::string_view, 10> spinner_frames = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                             "⠴", "⠦", "⠧", "⠇", "⠏"};
// A finished spinner leaves a blank where its glyph was.
constexpr std::string_view spinner_done = " ";

// SGR foreground code for one of eight basic colour names, matched exactly and case-sensitively;
// any other name, the empty one included, gives an empty code.
std::string_view colour_code(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> codes = {{
        {"black", "30"},
        {"red", "31"},
        {"green", "32"},
        {"yellow", "33"},
        {"blue", "34"},
        {"magenta", "35"},
        {"cyan", "36"},
        {"white", "37"},
    }};
    for (const auto& [known, code] : codes)
        if (known == name) return code;
    return {};
}

// Returns the text unchanged when painting is off, the colour is unknown or empty, or the text is
// empty, so an empty placeholder never emits a bare escape pair.
std::string paint_text(std::string_view text, std::string_view colour, Paint paint) {
    const auto code = colour_code(colour);
    if (paint == Paint::Plain || code.empty() || text.empty()) return std::string(text);
    return style::ansi_wrap(code, text);
}

// The bytes of one terminal cell at `at`: a character, or a byte that is not
// part of one (a terminal shows it as one replacement glyph).
std::size_t cell_length(std::string_view text, std::size_t at) {
    // An ill-formed byte counts as a one-byte cell, so every loop that steps by cell_length moves
    // forward and ends.
    const auto decoded = decode_utf8(text, at);
    return decoded ? decoded->length : 1;
}

// Splits text into one string per cell: "é>-" gives three entries, the first two bytes long.
std::vector<std::string> code_points(std::string_view text) {
    std::vector<std::string> points;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = cell_length(text, i);
        points.emplace_back(text.substr(i, n));
        i += n;
    }
    return points;
}

std::string repeat(std::string_view cell, std::size_t count) {
    std::string out;
    out.reserve(cell.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += cell;
    return out;
}

// Hours are not wrapped at 24: 3725 seconds gives 01:02:05 and 360000 seconds gives 100:00:00; a
// negative duration shows as 00:00:00.
std::string elapsed_precise(std::chrono::steady_clock::duration elapsed) {
    const auto seconds =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

struct BarCells {
    std::string done;
    std::string head;
    std::string rest;
};

// With three or more cells the first, second and last are used and any others ignored; with fewer
// the first doubles as the head, so "=>" gives done "=", head "=", rest ">". An empty string falls
// back to "=>-".
BarCells bar_cells(std::string_view progress_chars) {
    auto points = code_points(progress_chars);
    if (points.empty()) points = {"=", ">", "-"};
    return {points.front(), points.size() >= 3 ? points[1] : points.front(), points.back()};
}

// Worked case: width 20, position 5 of 8 gives fraction 0.625, fill 12.5, 12 done cells, one head
// and 7 rest cells; at 8 of 8 all 20 cells are done and no head is drawn; at 0 every cell is rest.
std::string draw_bar(const ProgressState& state, std::size_t width, std::string_view progress_chars,
                     std::string_view colour, std::string_view rest_colour, Paint paint) {
    // An empty bar counts as complete.
    const double fraction = state.length == 0 ? 1.0
                                              : static_cast<double>(std::min(state.position, state.length)) /
                                                    static_cast<double>(state.length);
    const double fill = fraction * static_cast<double>(width);
    const auto full_cells = std::min(width, static_cast<std::size_t>(fill));
    // The head appears whenever some fill exists and the bar is not full, even when fill is a
    // whole number: 10.0 of 20 gives 10 done cells and then a head.
    const std::size_t head_cells = (fill > 0.0 && full_cells < width) ? 1 : 0;
    const auto cells = bar_cells(progress_chars);
    const std::string done = repeat(cells.done, full_cells) + repeat(cells.head, head_cells);
    const std::string rest = repeat(cells.rest, width - full_cells - head_cells);
    return paint_text(done, colour, paint) + paint_text(rest, rest_colour, paint);
}

// Zero when standard error is not a terminal or reports no size; draw treats zero as no width
// limit.
std::size_t stderr_columns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

bool progress_drawing_allowed() {
    if (!is_terminal(Stream::Stderr)) return false;
    if (env_var("NO_COLOR")) return false;
    const auto term = env_var("TERM");
    return term && !term->empty() && *term != "dumb";
}

// Scans left to right: a doubled brace becomes one literal brace, a '{' with a later '}' becomes a
// placeholder, and any other byte, a lone '}' or an unclosed '{' included, stays literal. Runs of
// literal bytes are gathered and flushed as one piece before each placeholder and at the end.
ProgressTemplate ProgressTemplate::parse(std::string_view text) {
    ProgressTemplate parsed;
    std::string literal;
    auto flush = [&] {
        if (literal.empty()) return;
        parsed.pieces_.push_back({std::move(literal), {}, 0, {}, {}});
        literal.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal += c;
            ++i;
            continue;
        }
        const auto close = c == '{' ? text.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            literal += c;
            continue;
        }
        // The inside is a key, optionally followed by ':' and a format of decimal width, then '.'
        // and a colour with an optional '/rest colour': "bar:40.cyan/blue" gives key bar, width
        // 40, colour cyan and rest colour blue.
        const std::string_view inside = text.substr(i + 1, close - i - 1);
        Piece piece;
        const auto colon = inside.find(':');
        piece.key = std::string(inside.substr(0, colon));
        if (colon != std::string_view::npos) {
            std::string_view format = inside.substr(colon + 1);
            std::size_t digits = 0;
            while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') {
                // The width saturates at 1000 at each digit so a long run cannot overflow: "99999"
                // gives 1000.
                piece.width = std::min<std::size_t>(
                    piece.width * 10 + static_cast<std::size_t>(format[digits] - '0'), 1000);
                ++digits;
            }
            format.remove_prefix(digits);
            if (!format.empty() && format.front() == '.') {
                format.remove_prefix(1);
                const auto slash = format.find('/');
                piece.colour = std::string(format.substr(0, slash));
                if (slash != std::string_view::npos)
                    piece.rest_colour = std::string(format.substr(slash + 1));
            }
        }
        // A keyless placeholder such as "{}" or "{:10}" is kept verbatim as literal text.
        if (piece.key.empty()) {
            literal.append(text.substr(i, close - i + 1));
        } else {
            flush();
            parsed.pieces_.push_back(std::move(piece));
        }
        // Resumes at the closing brace; the loop's increment then steps past it.
        i = close;
    }
    flush();
    return parsed;
}

std::string ProgressTemplate::render(const ProgressState& state, std::string_view progress_chars,
                                     Paint paint) const {
    std::string line;
    for (const auto& piece : pieces_) {
        if (piece.key.empty()) {
            line += piece.literal;
        } else if (piece.key == "spinner") {
            // A finished spinner shows the blank cell instead of a frame.
            const auto glyph =
                state.finished ? spinner_done : spinner_frames[state.spinner_frame % spinner_frames.size()];
            line += paint_text(glyph, piece.colour, paint);
        } else if (piece.key == "elapsed_precise") {
            line += paint_text(elapsed_precise(state.elapsed), piece.colour, paint);
        } else if (piece.key == "bar") {
            // A bar given no width, or width 0, is 20 cells wide.
            line += draw_bar(state, piece.width == 0 ? 20 : piece.width, progress_chars, piece.colour,
                             piece.rest_colour, paint);
        } else if (piece.key == "pos") {
            line += paint_text(std::to_string(state.position), piece.colour, paint);
        } else if (piece.key == "len") {
            line += paint_text(std::to_string(state.length), piece.colour, paint);
        } else if (piece.key == "msg") {
            line += paint_text(state.message, piece.colour, paint);
        } else {
            // An unknown key is written back without its format part, so "{foo:5}" renders as
            // "{foo}".
            line += '{';
            line += piece.key;
            line += '}';
        }
    }
    return line;
}

// Write failures are ignored by the sink, and the width is read again on each draw, so a resized
// terminal takes effect on the next update.
std::optional<ProgressTarget> ProgressTarget::standard_error() {
    if (!progress_drawing_allowed()) return std::nullopt;
    return ProgressTarget{[](std::string_view bytes) { write_stderr(bytes); }, stderr_columns, Paint::Ansi,
                          [] { return std::chrono::steady_clock::now(); }};
}

ProgressBar::ProgressBar(std::uint64_t length, ProgressStyle style)
    : ProgressBar(length, std::move(style), ProgressTarget::standard_error()) {}

// template_ is parsed from style_, which is declared first and so already holds the moved-in
// style; reordering these members would parse a moved-from string. The start time comes from the
// target's own clock so elapsed time is measured on it.
ProgressBar::ProgressBar(std::uint64_t length, ProgressStyle style, std::optional<ProgressTarget> target)
    : style_(std::move(style)),
      template_(ProgressTemplate::parse(style_.template_text)),
      target_(std::move(target)),
      started_(target_ ? target_->now() : std::chrono::steady_clock::time_point{}) {
    state_.length = length;
}

ProgressBar::~ProgressBar() {
    // Whatever is written next starts on a line of its own.
    if (target_ && drawn_ && !state_.finished) target_->sink("\n");
}

void ProgressBar::set_message(std::string message) {
    // Once finished, further updates are ignored so the final line stays as drawn.
    if (state_.finished) return;
    state_.message = std::move(message);
    draw();
}

void ProgressBar::inc(std::uint64_t delta) {
    if (state_.finished) return;
    // Position never passes length: at 8 of 10, inc(5) gives 10.
    state_.position = std::min(state_.length, state_.position + delta);
    draw();
}

void ProgressBar::finish_with_message(std::string message) {
    if (state_.finished) return;
    state_.position = state_.length;
    state_.message = std::move(message);
    state_.finished = true;
    draw();
}

// Each draw rewrites the line in place: the carriage return goes to column 0 and ESC[K erases
// whatever a longer previous line left to the right. Only the finishing draw adds a newline, which
// keeps that line on screen.
void ProgressBar::draw() {
    if (!target_) return;
    state_.elapsed = target_->now() - started_;
    std::string line = template_.render(state_, style_.progress_chars, target_->paint);
    // Fitting happens after colouring, so escapes are kept while only visible cells are counted.
    if (const std::size_t columns = target_->width(); columns > 0) line = fit_to_width(line, columns);
    std::string bytes = "\r" + line + "\x1b[K";
    if (state_.finished) bytes += '\n';
    target_->sink(bytes);
    drawn_ = true;
    // Advancing after drawing means the first draw shows frame 0.
    ++state_.spinner_frame;
}

// Counts one column per character or stray byte. Each CSI escape, ESC '[' up to a final byte in
// 0x40–0x7E, is copied whole and not counted, and colour_open records whether the latest escape
// was anything but the reset ESC[0m.
std::string fit_to_width(std::string_view line, std::size_t columns) {
    std::string out;
    std::size_t used = 0;
    bool colour_open = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7e)) ++end;
            const std::string_view escape = line.substr(i, std::min(end + 1, line.size()) - i);
            out += escape;
            colour_open = escape != "\x1b[0m";
            i += escape.size();
            continue;
        }
        // Checked before copying a cell, so escapes that follow the last allowed cell are still
        // copied.
        if (used == columns) break;
        const std::size_t n = cell_length(line, i);
        out += line.substr(i, n);
        ++used;
        i += n;
    }
    // A reset is added only when something was cut and a colour may be open: ESC[32m abcdef ESC[0m
    // cut to 3 columns gives ESC[32m abc and then a reset.
    if (colour_open && out.size() < line.size()) out += "\x1b[0m";
    return out;
}

}  // namespace vexmoor::platform
