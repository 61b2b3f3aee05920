/*
 * Filters, formats and writes log lines to standard error. A single process-wide Logger holds the
 * installed Filter and colour under one mutex. emit checks the filter and formats one escaped
 * line; it then either writes the line or, while a LineHold is active, copies it into the fixed
 * HeldLines buffer. Held lines are written when the hold is released, or by
 * write_held_lines_from_signal_handler, which uses only atomics and write. Filter::parse turns
 * comma-separated directives into a list, and enabled picks the longest target prefix that
 * matches.
 */
#include "platform/log.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <unistd.h>

#include "platform/hex.hpp"

namespace vexmoor::platform::log {

namespace {

// The outer optional is empty for a word that names no level; `off` is a
// level that shows nothing.
std::optional<std::optional<Level>> parse_level(std::string_view word) {
    // Level words match without regard to case, so WARN and Warn both give Level::Warn.
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A present outer optional holding no level, which is how off differs from an unknown word.
    if (lower == "off") return std::optional<Level>{};
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Targets are module paths such as vexmoor::app::executor.
bool valid_target(std::string_view target) {
    return !target.empty() && std::all_of(target.begin(), target.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == ':' || c == '-';
    });
}

// One event, one line: control characters in a message or value (a response
// body's newlines) are written as escapes.
void append_escaped(std::string& line, std::string_view text) {
    // A tab becomes \t, and byte 0x1b becomes the four characters \x1b. Bytes at 0x80 and above
    // pass through unchanged.
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            line += "\\x";
            append_hex_byte(line, c, platform::HexCase::Lower);
        } else {
            line.push_back(ch);
        }
    }
}

struct Logger {
    std::mutex mutex;
    std::optional<Filter> filter;
    Colour colour = Colour::Plain;
};

Logger& logger() {
    static Logger instance;
    return instance;
}

// The lines of a LineHold. Their room is fixed and filled from the front,
// each line published through `length` once it is whole, so that a signal
// handler can write what is there without a lock or an allocation. Once a
// line did not fit, the later ones are left out too, so that what is shown
// stays in order.
struct HeldLines {
    std::array<char, LineHold::held_room> bytes{};
    std::atomic<std::size_t> length{0};
    std::atomic<std::size_t> left_out{0};
    std::atomic<bool> holding{false};
};

HeldLines held;

void hold_line(std::string_view line) {
    // Only emit calls this, under the logger mutex, so relaxed loads are enough for its own reads.
    // The release store pairs with the acquire load in write_held_lines, so the copied bytes are
    // visible before the new length.
    const std::size_t used = held.length.load(std::memory_order_relaxed);
    // length never exceeds the array size, so the subtraction cannot wrap. Once a line is left
    // out, every later one is too.
    if (held.left_out.load(std::memory_order_relaxed) > 0 || line.size() > held.bytes.size() - used) {
        held.left_out.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(held.bytes.data() + used, line.data(), line.size());
    held.length.store(used + line.size(), std::memory_order_release);
}

void write_raw(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        // An interrupted write is retried; any other error or a write of zero bytes gives up
        // silently.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// "(N more log lines left out)", built by hand for the signal handler.
void write_left_out(std::size_t count) noexcept {
    // Digits are written backwards in front of the tail, so a count of 42 yields (42 more log
    // lines left out). 64 bytes hold the 26-byte tail, the parenthesis and up to 20 digits.
    std::array<char, 64> line{};
    constexpr std::string_view tail = " more log lines left out)\n";
    std::size_t at = line.size() - tail.size();
    std::memcpy(line.data() + at, tail.data(), tail.size());
    do {
        line[--at] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    line[--at] = '(';
    write_raw(std::string_view(line.data() + at, line.size() - at));
}

void write_held_lines() noexcept {
    write_raw(std::string_view(held.bytes.data(), held.length.load(std::memory_order_acquire)));
    if (const auto left_out = held.left_out.load(std::memory_order_relaxed); left_out > 0)
        write_left_out(left_out);
}

std::string_view level_word(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            // Padded to five characters, like the other level words, so the messages line up.
            return " WARN";
        case Level::Info:
            return " INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "";
}

std::string_view level_colour(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[35m";
    }
    return "";
}

}  // namespace

// For "info, vexmoor::app=debug" this gives a directive at Info for every target and one at Debug
// for vexmoor::app. Any malformed part rejects the whole text.
std::optional<Filter> Filter::parse(std::string_view text) {
    std::vector<Directive> directives;
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string_view part = trim(text.substr(0, comma));
        // The last part has no comma after it, so emptying text ends the loop.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (part.empty()) continue;
        auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            // A bare level applies to every target, the libraries' included;
            // any other bare word is a target shown at every level.
            if (auto level = parse_level(part)) {
                // An empty target is a prefix of every target, so this directive matches all of
                // them.
                directives.push_back({"", *level});
            } else if (valid_target(part)) {
                directives.push_back({std::string(part), Level::Trace});
            } else {
                return std::nullopt;
            }
            continue;
        }
        auto target = trim(part.substr(0, equals));
        auto level = parse_level(trim(part.substr(equals + 1)));
        if (!level || !valid_target(target)) return std::nullopt;
        directives.push_back({std::string(target), *level});
    }
    return from_directives(std::move(directives));
}

Filter Filter::from_directives(std::vector<Directive> directives) {
    Filter filter;
    filter.directives_ = std::move(directives);
    return filter;
}

Filter choose_filter(const std::optional<std::string>& variable, std::string_view fallback) {
    if (variable)
        if (auto filter = Filter::parse(*variable)) return std::move(*filter);
    // When the variable is unset or does not parse, the fallback is used; if the fallback also
    // fails, a default Filter results.
    return Filter::parse(fallback).value_or(Filter{});
}

bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& directive : directives_) {
        // Matching is by plain prefix, so a directive for vexmoor::app also matches
        // vexmoor::application.
        if (!target.starts_with(directive.target)) continue;
        // Using >= lets a later directive of equal length override an earlier one. With
        // "info,vexmoor::app=off", vexmoor::app::executor takes off, while other targets take
        // info.
        if (!best || directive.target.size() >= best->target.size()) best = &directive;
    }
    // With no matching directive, or a match at off, nothing passes. Otherwise levels compare by
    // enum order against the chosen directive's level.
    return best && best->level && level <= *best->level;
}

void install(Filter filter, Colour colour) {
    auto& instance = logger();
    std::lock_guard lock(instance.mutex);
    instance.filter = std::move(filter);
    instance.colour = colour;
}

bool enabled(Level level, std::string_view target) {
    auto& instance = logger();
    std::lock_guard lock(instance.mutex);
    return instance.filter && instance.filter->enabled(level, target);
}

std::string format_line(Level level, std::string_view message, std::initializer_list<Field> fields,
                        Colour colour) {
    std::string line;
    if (colour == Colour::Ansi) {
        line += level_colour(level);
        line += level_word(level);
        line += "\x1b[0m";
    } else {
        line += level_word(level);
    }
    line.push_back(' ');
    append_escaped(line, message);
    for (const auto& field : fields) {
        line.push_back(' ');
        if (colour == Colour::Ansi) {
            line += "\x1b[3m";
            line += field.name;
            line += "\x1b[0m\x1b[2m=\x1b[0m";
        } else {
            line += field.name;
            line.push_back('=');
        }
        append_escaped(line, field.value);
    }
    line.push_back('\n');
    return line;
}

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields) {
    auto& instance = logger();
    std::lock_guard lock(instance.mutex);
    if (!instance.filter || !instance.filter->enabled(level, target)) return;
    // The line is formatted and written under the lock, so lines from several threads never
    // interleave.
    const std::string line = format_line(level, message, fields, instance.colour);
    if (held.holding.load(std::memory_order_relaxed)) return hold_line(line);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The buffer is reset before holding starts, under the logger mutex, so no emit falls between the
// reset and the switch.
LineHold::LineHold() {
    std::lock_guard lock(logger().mutex);
    held.length.store(0);
    held.left_out.store(0);
    held.holding.store(true);
}

LineHold::~LineHold() { release(); }

// holding_ makes a second release, such as the destructor's after an explicit call, do nothing.
// Holding is switched off under the mutex and stderr is flushed before the held lines are written,
// so output buffered earlier comes first and later emits wait until the held lines are out.
void LineHold::release() {
    if (!holding_) return;
    holding_ = false;
    std::lock_guard lock(logger().mutex);
    held.holding.store(false);
    std::fflush(stderr);
    write_held_lines();
    held.length.store(0);
    held.left_out.store(0);
}

void write_held_lines_from_signal_handler() noexcept {
    // Writes only while a hold is active; release has already written and cleared the buffer once
    // holding is off.
    if (held.holding.load()) write_held_lines();
}

}  // namespace vexmoor::platform::log
