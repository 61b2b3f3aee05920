#pragma once

#include <cstddef>

namespace vexmoor::http {

// CURLOPT_HEADERFUNCTION with a Transfer as `user`: marks where the head of
// the final response ends and opens the sink for its body.
std::size_t on_header(char* buffer, std::size_t size, std::size_t count, void* user);

}  // namespace vexmoor::http
