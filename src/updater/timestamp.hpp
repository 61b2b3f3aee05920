#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::updater {

// A UTC time to the nanosecond, of any year from 0000 to 9999 that a state
// file may hold. A nanosecond time point reaches only from 1677 to 2262, so
// the whole seconds and the nanoseconds within the second are kept apart.
struct UtcTime {
    std::chrono::sys_seconds seconds{};
    std::chrono::nanoseconds subsecond{};  // 0 to 999'999'999

    auto operator<=>(const UtcTime&) const = default;
};

UtcTime operator+(UtcTime time, std::chrono::nanoseconds offset);
UtcTime operator-(UtcTime time, std::chrono::nanoseconds offset);

UtcTime utc_now();

// RFC 3339 with its offset ("Z" or ±hh:mm), converted to UTC; nullopt when
// the text is not one, or when its UTC time lies outside the years 0000 to
// 9999, which the written form's four-digit year cannot show.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// UTC with a four-digit year and "Z"; a fraction of the second only when it
// is not zero, with the fewest of 3, 6 or 9 digits that hold it exactly.
std::string format_rfc3339(UtcTime time);

}  // namespace vexmoor::updater
