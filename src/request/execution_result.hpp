#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace vexmoor::request {

// The outcome of one request; `errors` empty means it passed.
struct ExecutionResult {
    std::string request_name;
    std::vector<std::string> errors;
    std::map<std::string, platform::Json> extracted;
    std::uint64_t duration_ms = 0;
    bool success = false;
};

}  // namespace vexmoor::request
