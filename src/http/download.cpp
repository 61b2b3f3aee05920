/*
 * Runs one GET through Transport::perform and turns its Arrival into either the body in memory or
 * a file at the destination. fetch_bytes puts UnlessErrorStatus in front of a MemorySink, so a 4xx
 * or 5xx body is never buffered. download_to_file streams into an AtomicFile through FileSink,
 * which takes only 2xx bodies. After the transfer, check_arrival turns an error status or a lost
 * body into an error before anything is returned or committed.
 */
#include "http/download.hpp"

#include <utility>

#include "http/redact.hpp"
#include "http/status.hpp"
#include "http/url.hpp"
#include "platform/file.hpp"

namespace vexmoor::http {

namespace {

namespace fs = std::filesystem;

Hop plain_get(const std::string& url) { return Hop{Method::Get, request_url(url, {}), {}, {}, nullptr}; }

bool is_success(long status) { return status >= 200 && status <= 299; }

// An error status ends the transfer before its body is read.
class UnlessErrorStatus : public BodySink {
public:
    explicit UnlessErrorStatus(BodySink& inner) : inner_(inner) {}

    BodyWanted begin(long status, std::optional<std::uint64_t> announced) override {
        // For a 404 this returns Skip, so the transport stops before the body and check_arrival
        // then reports the status.
        if (is_error_status(status)) return BodyWanted::Skip;
        return inner_.begin(status, announced);
    }
    Result<void> write(std::string_view bytes) override { return inner_.write(bytes); }

private:
    BodySink& inner_;
};

// Writes a successful response's body to a file as it arrives.
class FileSink : public BodySink {
public:
    FileSink(platform::AtomicFile& file, const DownloadProgress& on_progress)
        : file_(file), on_progress_(on_progress) {}

    BodyWanted begin(long status, std::optional<std::uint64_t> announced) override {
        // Any status outside 200..299, such as a 304, ends the transfer with nothing written.
        if (!is_success(status)) return BodyWanted::Skip;
        announced_ = announced;
        return BodyWanted::Read;
    }

    Result<void> write(std::string_view bytes) override {
        TRY(file_.append(bytes));
        received_ += bytes.size();
        // received_ is a running total: three writes of 1000 bytes report 1000, 2000 and 3000,
        // each with the same announced length.
        if (on_progress_) on_progress_(received_, announced_);
        return {};
    }

private:
    platform::AtomicFile& file_;
    const DownloadProgress& on_progress_;
    std::optional<std::uint64_t> announced_;
    std::uint64_t received_ = 0;
};

// The response is an error unless its whole body arrived with a status that
// the caller takes.
Result<void> check_arrival(const Arrival& arrival) {
    // The status is checked first, so a 500 whose body also broke off is reported as the 500.
    if (is_error_status(arrival.status)) return error::fail(status_error(arrival.status, arrival.url));
    if (arrival.body_failure) return error::fail(body_error(arrival.url, *arrival.body_failure));
    return {};
}

}  // namespace

Result<std::string> fetch_bytes(Transport& transport, const std::string& url, std::uint64_t max_bytes) {
    MemorySink memory(max_bytes);
    UnlessErrorStatus sink(memory);
    const Arrival arrival = TRY(transport.perform(plain_get(url), sink, max_bytes));
    TRY(check_arrival(arrival));
    // body() is a reference into the sink; moving from it hands the buffer to the result instead
    // of copying it.
    return std::move(memory.body());
}

Result<void> download_to_file(Transport& transport, const std::string& url, const fs::path& destination,
                              std::uint64_t max_bytes, const DownloadProgress& on_progress) {
    platform::AtomicFile file = TRY(platform::AtomicFile::create(destination));
    FileSink sink(file, on_progress);
    const Arrival arrival = TRY(transport.perform(plain_get(url), sink, max_bytes));
    TRY(check_arrival(arrival));
    // A status below 400 that is not 2xx passes check_arrival, but FileSink skipped its body. It
    // is refused here, before commit.
    if (!is_success(arrival.status))
        return error::fail(VexMoorError::http("unexpected HTTP status " + std::to_string(arrival.status) +
                                              " for url (" + url_for_message(arrival.url) + ")"));
    // Reached only when every check above passed.
    return file.commit();
}

}  // namespace vexmoor::http
