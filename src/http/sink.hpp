#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::http {

enum class BodyWanted { Read, Skip };

// Where the body of the final response goes, piece by piece as it arrives.
class BodySink {
public:
    virtual ~BodySink() = default;
    // The head of the final response arrived, with the body length it
    // announced, if any. Skip ends the transfer without reading the body.
    virtual BodyWanted begin(long status, std::optional<std::uint64_t> announced) = 0;
    // The next bytes of the body; an error ends the transfer with it.
    virtual Result<void> write(std::string_view bytes) = 0;
};

// Keeps the body in memory, room for an announced length made at once (up to
// `limit`) so that it is not copied while it grows.
class MemorySink : public BodySink {
public:
    explicit MemorySink(std::uint64_t limit) : limit_(limit) {}

    BodyWanted begin(long status, std::optional<std::uint64_t> announced) override;
    Result<void> write(std::string_view bytes) override;

    std::string& body() { return body_; }

private:
    std::uint64_t limit_;
    std::string body_;
};

}  // namespace vexmoor::http
