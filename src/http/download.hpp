#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "http/transport.hpp"

namespace vexmoor::http {

// Bytes received so far, and the length the server announced, if it did.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> announced)>;

// GET `url` (absolute) through `transport`, with its options, redirects and
// destination rule. A status from 400 to 599 is the Http case whose text begins
// "HTTP status client error" or "HTTP status server error"; a send/timeout/read failure, or a body larger
// than `max_bytes`, is the Http case. The body is at most `max_bytes` bytes.
Result<std::string> fetch_bytes(Transport& transport, const std::string& url, std::uint64_t max_bytes);

// GET `url` (absolute) and stream the body into a temporary file in destination's directory, which is
// flushed, fsynced, closed and renamed over `destination` only once the whole body has arrived with a 2xx
// status. Errors as fetch_bytes (Http case), plus the Io case for a file that cannot be
// created/written/closed/renamed. On every failure nothing is left at `destination` (an older file there
// stays untouched) and the temporary file is removed. The parent directory must exist (the caller creates
// it).
Result<void> download_to_file(Transport& transport, const std::string& url,
                              const std::filesystem::path& destination, std::uint64_t max_bytes,
                              const DownloadProgress& on_progress = {});

}  // namespace vexmoor::http
