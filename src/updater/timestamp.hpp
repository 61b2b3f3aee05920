#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::updater {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

UtcTime utc_now();

// RFC 3339 with its offset ("Z" or ±hh:mm), converted to UTC; nullopt when
// the text is not one.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// UTC with a four-digit year and "Z"; a fraction of the second only when it
// is not zero, with the fewest of 3, 6 or 9 digits that hold it exactly.
std::string format_rfc3339(UtcTime time);

}  // namespace vexmoor::updater
