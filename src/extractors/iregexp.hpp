#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace vexmoor::extractors {

// Translates an interoperable regular expression (the portable subset that
// match() and search() accept) into RE2 syntax; nullopt when the pattern is
// not valid in that subset. `.` never matches a line feed or carriage return.
std::optional<std::string> iregexp_to_re2(std::string_view pattern);

// The translated, compiled pattern; null when it is invalid or RE2 refuses it.
std::shared_ptr<const re2::RE2> compile_iregexp(std::string_view pattern);

}  // namespace vexmoor::extractors
