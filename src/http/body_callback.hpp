#pragma once

#include <cstddef>

namespace vexmoor::http {

// CURLOPT_WRITEFUNCTION with a Transfer as `user`: hands the final response's
// body to the sink and ends the transfer once the body passes its limit.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);

}  // namespace vexmoor::http
