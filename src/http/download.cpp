#include "http/download.hpp"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "http/redact.hpp"
#include "http/status.hpp"
#include "http/transport.hpp"
#include "http/url.hpp"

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
        if (status_error(status, "")) return BodyWanted::Skip;
        return inner_.begin(status, announced);
    }
    Result<void> write(std::string_view bytes) override { return inner_.write(bytes); }

private:
    BodySink& inner_;
};

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return error::fail(VexMoorError::io_from_errno(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The file a download is written to until it is complete; removed unless
// it was renamed into place.
class PartialFile {
public:
    static Result<PartialFile> create_beside(const fs::path& destination) {
        std::string pattern =
            (destination.parent_path() / ("." + destination.filename().string() + ".part-XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return error::fail(VexMoorError::io_from_errno(errno));
        return PartialFile(fs::path(pattern), fd);
    }

    PartialFile(PartialFile&& other) noexcept
        : path_(std::move(other.path_)),
          fd_(std::exchange(other.fd_, -1)),
          kept_(std::exchange(other.kept_, true)) {}
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    PartialFile& operator=(PartialFile&&) = delete;
    ~PartialFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }

    // Flushes the file to the disk and renames it over `destination`.
    Result<void> commit(const fs::path& destination) {
        if (::fsync(fd_) != 0) return error::fail(VexMoorError::io_from_errno(errno));
        const int closed = ::close(std::exchange(fd_, -1));
        if (closed != 0) return error::fail(VexMoorError::io_from_errno(errno));
        if (::rename(path_.c_str(), destination.c_str()) != 0)
            return error::fail(VexMoorError::io_from_errno(errno));
        kept_ = true;
        return {};
    }

private:
    PartialFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    fs::path path_;
    int fd_;
    bool kept_ = false;
};

// Writes a successful response's body to a file as it arrives.
class FileSink : public BodySink {
public:
    FileSink(int fd, const DownloadProgress& on_progress) : fd_(fd), on_progress_(on_progress) {}

    BodyWanted begin(long status, std::optional<std::uint64_t> announced) override {
        if (!is_success(status)) return BodyWanted::Skip;
        announced_ = announced;
        return BodyWanted::Read;
    }

    Result<void> write(std::string_view bytes) override {
        TRY(write_all(fd_, bytes));
        received_ += bytes.size();
        if (on_progress_) on_progress_(received_, announced_);
        return {};
    }

private:
    int fd_;
    const DownloadProgress& on_progress_;
    std::optional<std::uint64_t> announced_;
    std::uint64_t received_ = 0;
};

// The response is an error unless its whole body arrived with a status that
// the caller takes.
Result<void> check_arrival(const Arrival& arrival) {
    if (auto failed = status_error(arrival.status, arrival.url)) return error::fail(std::move(*failed));
    if (arrival.body_failure) return error::fail(body_error(arrival.url, *arrival.body_failure));
    return {};
}

}  // namespace

Result<std::string> fetch_bytes(HttpClient& client, const std::string& url, std::uint64_t max_bytes) {
    MemorySink memory(max_bytes);
    UnlessErrorStatus sink(memory);
    const Arrival arrival = TRY(client.transport().perform(plain_get(url), sink, max_bytes));
    TRY(check_arrival(arrival));
    return std::move(memory.body());
}

Result<void> download_to_file(HttpClient& client, const std::string& url, const fs::path& destination,
                              std::uint64_t max_bytes, const DownloadProgress& on_progress) {
    PartialFile file = TRY(PartialFile::create_beside(destination));
    FileSink sink(file.fd(), on_progress);
    const Arrival arrival = TRY(client.transport().perform(plain_get(url), sink, max_bytes));
    TRY(check_arrival(arrival));
    if (!is_success(arrival.status))
        return error::fail(VexMoorError::http("unexpected HTTP status " + std::to_string(arrival.status) +
                                              " for url (" + redact_credentials(arrival.url) + ")"));
    return file.commit(destination);
}

}  // namespace vexmoor::http
