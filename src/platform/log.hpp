#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::platform::log {

// Most severe first, so that "at least as severe" is `<=`.
enum class Level { Error, Warn, Info, Debug, Trace };

struct Directive {
    std::string target;          // empty: every target
    std::optional<Level> level;  // the least severe level shown; none: off
};

// A comma-separated list of `target=level`, bare `level` or bare `target`
// directives (level words in any letter case: off, error, warn, info, debug,
// trace; a bare target shows every level of it). Events pass when a
// directive's target is a prefix of their target (the longest such target
// decides) and their level is that level or more severe; `off` shows nothing.
// The empty text is a valid filter that lets nothing through.
class Filter {
public:
    static std::optional<Filter> parse(std::string_view text);
    static Filter from_directives(std::vector<Directive> directives);

    bool enabled(Level level, std::string_view target) const;

private:
    std::vector<Directive> directives_;
};

// The filter a variable's value gives when it is set and valid, else the
// built-in `fallback` (itself a valid filter). Why the value was unusable is
// not reported.
Filter choose_filter(const std::optional<std::string>& variable, std::string_view fallback);

enum class Colour { Ansi, Plain };

struct Field {
    std::string name;
    std::string value;
};

// Installs the process-wide logger (standard error); until then nothing is logged.
void install(Filter filter, Colour colour);

bool enabled(Level level, std::string_view target);

// Writes one compact line: level, message and `name=value` fields, control
// characters escaped.
void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {});

// While a full-screen view draws on the terminal that standard error writes
// to, a line written there would land in the view's picture and stay. While
// a LineHold lives, lines are kept in memory instead, the first ones up to
// `held_room` bytes and a count of those left out, and written to standard
// error in order when it ends. One at a time.
class LineHold {
public:
    static constexpr std::size_t held_room = 64uz * 1024;

    LineHold();
    // Releases the lines unless release() did.
    ~LineHold();
    LineHold(const LineHold&) = delete;
    LineHold& operator=(const LineHold&) = delete;

    // Writes the held lines, then how many were left out, and logs straight
    // to standard error again. Later calls do nothing.
    void release();

private:
    bool holding_ = true;
};

// What LineHold::release writes, for a signal handler that is about to end
// the process: no lock, no allocation, only write(2). Nothing when no lines
// are held.
void write_held_lines_from_signal_handler() noexcept;

// The line `emit` writes, for tests.
std::string format_line(Level level, std::string_view message, std::initializer_list<Field> fields,
                        Colour colour);

}  // namespace vexmoor::platform::log
