/*
 * libcurl's body write callback: it counts every body byte against the transfer's limit and, when
 * the transfer forwards bodies, writes them to its sink, recording why it stopped before returning
 * zero.
 */
#include "http/body_callback.hpp"

#include <string_view>

#include "http/transfer.hpp"

namespace vexmoor::http {

// Any count other than the one given makes libcurl end the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.body_received += bytes;
    if (transfer.body_received > transfer.body_limit) {
        transfer.stop = Transfer::Stop::BodyTooLarge;
        return 0;
    }
    // Bytes that are not forwarded are still counted toward the limit.
    if (!transfer.body_to_sink) return bytes;
    if (auto written = transfer.sink->write(std::string_view(data, bytes)); !written) {
        transfer.stop = Transfer::Stop::SinkFailed;
        transfer.sink_error = std::move(written.error());
        return 0;
    }
    return bytes;
}

}  // namespace vexmoor::http
