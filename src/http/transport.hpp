#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <curl/curl.h>

#include "error/error.hpp"
#include "http/redirect.hpp"
#include "http/sink.hpp"
#include "http/transfer.hpp"

namespace vexmoor::http {

// The final response of a request, after its redirects.
struct Arrival {
    std::string url;
    long status = 0;
    // From just before the request was handed to libcurl to the head of the
    // final response.
    std::uint64_t head_ms = 0;
    // Why reading the body failed after the head had arrived, if it did.
    std::optional<std::string> body_failure;
};

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// The libcurl easy handle of one client, and every option it sends with.
// Reusing the handle keeps its connections open across requests.
class Transport {
public:
    static Result<std::unique_ptr<Transport>> create(std::chrono::seconds timeout);

    Transport(CURL* handle, long timeout_seconds) : handle_(handle), timeout_seconds_(timeout_seconds) {}
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    ~Transport();

    // Sends the request, follows its redirects, and hands the body of the
    // final response to `sink`. Fails when nothing could be sent, no final
    // head arrived, a redirect would leave https for plain http or go where
    // the destination rule refuses, or the body passed `body_limit` bytes or
    // the sink refused it; any other failure while the body was read is the
    // Arrival's `body_failure`.
    Result<Arrival> perform(Hop hop, BodySink& sink, std::uint64_t body_limit);

    // Every later request of this handle, and each of its redirects, goes
    // only where `rule` lets it.
    void restrict_destinations(DestinationRule rule) { destination_rule_ = std::move(rule); }

private:
    struct Exchange {
        long status = 0;
        std::chrono::steady_clock::time_point head_at;
        std::optional<std::string> redirect_to;
        std::optional<std::string> body_failure;
    };
    Result<Exchange> exchange(const Hop& hop, BodySink& sink, std::uint64_t body_limit, long timeout_ms);
    Result<void> prepare(const Hop& hop, Transfer& transfer, long timeout_ms);
    std::string reason(CURLcode code) const;
    std::string head_failure(CURLcode code, const Hop& hop) const;
    Result<void> check_redirect(const std::string& from, const std::string& location, long followed) const;
    long remaining_timeout_ms(std::chrono::steady_clock::time_point start) const;

    CURL* handle_;
    long timeout_seconds_;
    std::array<char, CURL_ERROR_SIZE> error_buffer_{};
    // The handle points into this list until the next hop replaces it.
    HeaderList header_list_;
    DestinationRule destination_rule_;
};

// The text of an Http error about `url`: its password, if it has one, stays
// out of the message, which ends up in results and on the terminal.
VexMoorError send_error(const std::string& url, std::string_view reason);
// The same for a failure while the body of the response from `url` was read.
VexMoorError body_error(const std::string& url, std::string_view reason);

}  // namespace vexmoor::http
