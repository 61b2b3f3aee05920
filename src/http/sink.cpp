#include "http/sink.hpp"

#include <algorithm>
#include <new>

namespace vexmoor::http {

// Both run inside libcurl's callbacks, which no exception may cross: running
// out of memory ends the transfer with an error instead.

BodyWanted MemorySink::begin(long, std::optional<std::uint64_t> announced) {
    try {
        if (announced) body_.reserve(static_cast<std::size_t>(std::min(*announced, limit_)));
    } catch (const std::bad_alloc&) {
        // Without the room made at once the body still grows as it arrives,
        // and write() reports when memory runs out.
    }
    return BodyWanted::Read;
}

Result<void> MemorySink::write(std::string_view bytes) {
    try {
        body_.append(bytes);
    } catch (const std::bad_alloc&) {
        return error::fail(VexMoorError::out_of_memory());
    }
    return {};
}

}  // namespace vexmoor::http
