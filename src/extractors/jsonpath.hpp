#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"
#include "platform/json.hpp"

namespace vexmoor::extractors {

// One match as itself, several as an array; errors are the JsonPath case
// carrying `path` exactly as given.
Result<platform::Json> extract_value(const platform::Json& value, std::string_view path);

// As extract_value, then as text: a one-element array unwrapped one level,
// strings bare, everything else as its compact JSON text.
Result<std::string> extract_string(const platform::Json& value, std::string_view path);

}  // namespace vexmoor::extractors
