#include "updater/timestamp.hpp"

#include <fmt/format.h>

namespace vexmoor::updater {

namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `at`, moving past them.
std::optional<int> read_digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool expect(std::string_view text, std::size_t& at, std::string_view choices) {
    if (at >= text.size() || choices.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
}

// A fraction of any length; digits past nanoseconds are dropped.
std::optional<nanoseconds> read_fraction(std::string_view text, std::size_t& at) {
    if (at >= text.size() || text[at] != '.') return nanoseconds(0);
    ++at;
    const std::size_t start = at;
    std::int64_t value = 0;
    std::size_t used = 0;
    while (at < text.size() && is_digit(text[at])) {
        if (used < 9) {
            value = value * 10 + (text[at] - '0');
            ++used;
        }
        ++at;
    }
    if (at == start) return std::nullopt;
    for (; used < 9; ++used) value *= 10;
    return nanoseconds(value);
}

std::optional<minutes> read_offset(std::string_view text, std::size_t& at) {
    if (expect(text, at, "Zz")) return minutes(0);
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    const auto hours_part = read_digits(text, at, 2);
    if (!hours_part || !expect(text, at, ":")) return std::nullopt;
    const auto minutes_part = read_digits(text, at, 2);
    if (!minutes_part || *hours_part > 23 || *minutes_part > 59) return std::nullopt;
    return minutes(sign * (*hours_part * 60 + *minutes_part));
}

}  // namespace

UtcTime utc_now() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    std::size_t at = 0;
    const auto y = read_digits(text, at, 4);
    if (!y || !expect(text, at, "-")) return std::nullopt;
    const auto mo = read_digits(text, at, 2);
    if (!mo || !expect(text, at, "-")) return std::nullopt;
    const auto d = read_digits(text, at, 2);
    if (!d || !expect(text, at, "Tt ")) return std::nullopt;
    const auto h = read_digits(text, at, 2);
    if (!h || !expect(text, at, ":")) return std::nullopt;
    const auto mi = read_digits(text, at, 2);
    if (!mi || !expect(text, at, ":")) return std::nullopt;
    const auto s = read_digits(text, at, 2);
    if (!s) return std::nullopt;
    const auto fraction = read_fraction(text, at);
    if (!fraction) return std::nullopt;
    const auto offset = read_offset(text, at);
    if (!offset || at != text.size()) return std::nullopt;

    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // A leap second (60) is accepted and counted as the next second.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    const sys_seconds whole = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - *offset;
    // Nanosecond time points reach from 1677 to 2262 only; a time outside
    // that cannot be held, so it is not one we read. The first day counts
    // from its first whole day, as writing a time needs the start of its day.
    constexpr sys_seconds earliest = ceil<days>(UtcTime::min());
    constexpr sys_seconds latest = floor<seconds>(UtcTime::max()) - seconds(1);
    if (whole < earliest || whole > latest) return std::nullopt;
    return UtcTime(whole) + *fraction;
}

std::string format_rfc3339(UtcTime time) {
    const auto day_start = floor<days>(time);
    const year_month_day date(day_start);
    const hh_mm_ss<nanoseconds> clock(time - day_start);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    const auto nanos = clock.subseconds().count();
    if (nanos % 1'000'000 == 0 && nanos != 0)
        text += fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0 && nanos != 0)
        text += fmt::format(".{:06}", nanos / 1'000);
    else if (nanos != 0)
        text += fmt::format(".{:09}", nanos);
    return text + "Z";
}

}  // namespace vexmoor::updater
