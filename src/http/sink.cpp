#include "http/sink.hpp"

#include <algorithm>

namespace vexmoor::http {

BodyWanted MemorySink::begin(long, std::optional<std::uint64_t> announced) {
    if (announced) body_.reserve(static_cast<std::size_t>(std::min(*announced, limit_)));
    return BodyWanted::Read;
}

Result<void> MemorySink::write(std::string_view bytes) {
    body_.append(bytes);
    return {};
}

}  // namespace vexmoor::http
