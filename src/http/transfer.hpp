#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <curl/curl.h>

#include "error/error.hpp"
#include "http/sink.hpp"

namespace vexmoor::http {

// What the callbacks of one exchange (one hop of a request) share.
struct Transfer {
    CURL* handle = nullptr;
    BodySink* sink = nullptr;
    std::uint64_t body_limit = 0;
    // Whether a body may follow the head (not after a HEAD request).
    bool body_expected = true;

    // Set by the header callback: a head began, a redirect target was
    // named, and when the head of a response other than an interim (1xx)
    // one ended.
    bool head_started = false;
    bool location_seen = false;
    std::optional<std::chrono::steady_clock::time_point> head_at;
    // Only the final response's body reaches the sink; a redirect's is
    // counted and dropped.
    bool body_to_sink = false;
    std::uint64_t body_received = 0;

    // Why a callback ended the transfer, if one did.
    enum class Stop { None, BodyTooLarge, SinkSkipped, SinkFailed };
    Stop stop = Stop::None;
    std::optional<VexMoorError> sink_error;
};

}  // namespace vexmoor::http
