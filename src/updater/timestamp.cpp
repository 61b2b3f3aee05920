/*
 * Reads and writes RFC 3339 times as UtcTime, which holds whole seconds and a nanosecond part.
 * parse_rfc3339 walks the text with small readers that each advance a shared position `at` and
 * fail on any misfit, then checks the fields and converts to UTC. Arithmetic keeps the nanosecond
 * part within one second through normalised, and format_rfc3339 writes the UTC form back.
 */
#include "updater/timestamp.hpp"

#include <fmt/format.h>

namespace vexmoor::updater {

namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `at`, moving past them.
std::optional<int> read_digits(std::string_view text, std::size_t& at, std::size_t count) {
    // Too few characters left fails before any is read, and on any failure `at` stays where it
    // was.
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
    // Consumes one character if it is any of `choices`; on a mismatch or at the end of the text
    // `at` does not move.
    if (at >= text.size() || choices.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
}

// A fraction of any length; digits past nanoseconds are dropped.
std::optional<nanoseconds> read_fraction(std::string_view text, std::size_t& at) {
    // No dot means no fraction and zero nanoseconds, but a dot without digits fails. Only the
    // first nine digits count, and fewer are scaled up: ".5" gives 5, then eight multiplications
    // by 10, which is 500'000'000 ns; ".1234567891" keeps 123456789.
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
    // The offset is required: "Z", "z", or a sign, two hour digits, a colon and two minute digits.
    // So "+05:30" is 330 minutes and "-01:00" is -60.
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

// Whole seconds and a subsecond part brought back into 0 to 999'999'999.
UtcTime normalised(sys_seconds whole, nanoseconds subsecond) {
    // floor, not truncation, so a negative part borrows. -200'000'000 ns carries -1 s and leaves
    // 800'000'000 ns; 1'300'000'000 ns carries +1 s and leaves 300'000'000 ns.
    const auto carried = floor<seconds>(subsecond);
    return UtcTime{whole + carried, subsecond - carried};
}

}  // namespace

UtcTime operator+(UtcTime time, nanoseconds offset) {
    // The offset is split with floor so its remainder is never negative: -1.5 s becomes -2 s plus
    // 500'000'000 ns. normalised then carries any overflow of the summed nanoseconds.
    const auto whole = floor<seconds>(offset);
    return normalised(time.seconds + whole, time.subsecond + (offset - whole));
}

UtcTime operator-(UtcTime time, nanoseconds offset) {
    const auto whole = floor<seconds>(offset);
    // Subtracting the non-negative remainder can take the nanoseconds below zero, and normalised
    // borrows that back from the seconds.
    return normalised(time.seconds - whole, time.subsecond - (offset - whole));
}

UtcTime utc_now() {
    // The clock is read once and then split, so both parts belong to the same instant.
    const auto now = time_point_cast<nanoseconds>(system_clock::now());
    const auto whole = floor<seconds>(now);
    return UtcTime{whole, now - whole};
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    std::size_t at = 0;
    const auto y = read_digits(text, at, 4);
    if (!y || !expect(text, at, "-")) return std::nullopt;
    const auto mo = read_digits(text, at, 2);
    if (!mo || !expect(text, at, "-")) return std::nullopt;
    const auto d = read_digits(text, at, 2);
    // The date and the time may be joined by "T", "t" or a space.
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
    // Any text after the offset makes the whole parse fail.
    if (!offset || at != text.size()) return std::nullopt;

    // year_month_day::ok rejects a month outside 1 to 12 and a day the month lacks, leap years
    // included.
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // A leap second (60) is accepted and counted as the next second.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    // The offset is subtracted to reach UTC, so 10:00 at +05:30 becomes 04:30 UTC. A second of 60
    // at 23:59 lands on 00:00 of the next day.
    const sys_seconds whole = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - *offset;
    // An offset or a leap second can carry a time out of the years that the
    // written form's four digits hold; such a time could not be written back.
    constexpr sys_seconds earliest = sys_days(year(0) / January / 1);
    constexpr sys_seconds after_latest = sys_days(year(10000) / January / 1);
    if (whole < earliest || whole >= after_latest) return std::nullopt;
    return UtcTime{whole, *fraction};
}

std::string format_rfc3339(UtcTime time) {
    // floor, not truncation, keeps day_start at or before the time for years before 1970, so the
    // time of day given to hh_mm_ss is never negative.
    const auto day_start = floor<days>(time.seconds);
    const year_month_day date(day_start);
    const hh_mm_ss<seconds> clock(time.seconds - day_start);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    const auto nanos = time.subsecond.count();
    // Trailing zeros are dropped in groups of three: 500'000'000 ns is ".500", 2'000 ns is
    // ".000002" and 1'500 ns is ".000001500".
    if (nanos % 1'000'000 == 0 && nanos != 0)
        text += fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0 && nanos != 0)
        text += fmt::format(".{:06}", nanos / 1'000);
    else if (nanos != 0)
        text += fmt::format(".{:09}", nanos);
    return text + "Z";
}

}  // namespace vexmoor::updater
