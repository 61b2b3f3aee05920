/*
 * Exercises download_to_file and fetch_bytes against a local HTTP server whose routes serve a
 * patterned body of just over 3 MiB, an endless stream, a redirect, chosen error statuses and a
 * connection that closes halfway. The fixture builds one transport and a temporary directory that
 * holds the destination. The download tests check three things: bytes land on disk beside the
 * destination while they arrive, the destination appears only once the download succeeds, and a
 * failure leaves either nothing or the older file. Progress callbacks receive the running byte
 * count and the announced length, if there is one.
 */
#include "http/download.hpp"

#include <filesystem>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/proxy_free.hpp"
#include "support/raw_server.hpp"
#include "support/support.hpp"

namespace vexmoor::http {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::HttpServer;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// `size` bytes that differ from one position to the next, so that a piece
// written twice or left out shows.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Each byte is the letter (i*7 + i/251) % 26. So i=0 gives 'a', i=1 gives 'h', and i=251 gives
    // 1758 % 26 = 16, which is 'q'. The i/251 term shifts the 26-byte cycle every 251 bytes, so a
    // piece displaced by a multiple of 26 bytes still does not match.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// Sends `body` in pieces of `piece` bytes, with its length announced or,
// chunked, without.
void serve_in_pieces(httplib::Response& response, std::string body, std::size_t piece, bool announce) {
    // The length is taken before the body is moved into the lambda; read afterwards, it would be
    // the moved-from string's size.
    const std::size_t length = body.size();
    auto provide = [body = std::move(body), piece](std::size_t offset, httplib::DataSink& sink) {
        // Past the end the sink is closed. Chunked mode needs this to end the stream, because it
        // has no announced length to stop at.
        if (offset >= body.size()) {
            sink.done();
            return true;
        }
        // A piece is at most `piece` bytes, and the last one is shorter. For the fixture's body of
        // 48 * 65536 + 17 bytes, that gives 48 full pieces and then 17 bytes.
        return sink.write(body.data() + offset, std::min(piece, body.size() - offset));
    };
    // With announce, the response carries Content-Length; without it, the body is sent chunked
    // with no length, which is the case where a client cannot know the size in advance.
    if (announce)
        response.set_content_provider(length, "application/octet-stream",
                                      [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // The length argument of the offset/length provider is
                                          // ignored, so `piece` alone decides how much goes out
                                          // per call.
                                          return provide(offset, sink);
                                      });
    else
        response.set_chunked_content_provider("application/octet-stream", provide);
}

std::vector<fs::path> entries(const fs::path& directory) {
    std::vector<fs::path> found;
    // Only file names are kept, so comparisons do not depend on where the temporary directory
    // lives.
    for (const auto& entry : fs::directory_iterator(directory)) found.push_back(entry.path().filename());
    return found;
}

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        // "/archive/1" announces the length; any other number serves the same body chunked.
        server_.route("GET", "/archive/(\\d+)",
                      [this](const httplib::Request& request, httplib::Response& response) {
                          serve_in_pieces(response, body_, 64uz * 1024, request.matches[1] == "1");
                      });
        // The sink is never closed, so this stream has no end and only a size limit or a timeout
        // stops the client.
        server_.route("GET", "/endless", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t, httplib::DataSink& sink) {
                                                      const std::string piece(64uz * 1024, 'e');
                                                      return sink.write(piece.data(), piece.size());
                                                  });
        });
        server_.route("GET", "/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/archive/1");
        });
        // The status code is taken from the path, and the short text body is what a client must
        // not write as the download.
        server_.route("GET", "/status/(\\d+)",
                      [](const httplib::Request& request, httplib::Response& response) {
                          response.status = std::stoi(request.matches[1]);
                          response.set_content("an error page", "text/plain");
                      });
        // Content-Length promises the whole body, but only the first half is written; returning
        // false then drops the connection, so the client sees a short body.
        server_.route("GET", "/cut", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(body_.size(), "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // Half the body, then the connection closes.
                                              if (offset >= body_.size() / 2) return false;
                                              return sink.write(body_.data(), body_.size() / 2);
                                          });
        });
        // Routes are registered before start so that the first request already finds them.
        server_.start();
    }

    // Members are built in declaration order, so this is constructed before the server and the
    // transport.
    testing::ProxyFreeEnvironment no_proxy_;
    // That is 3145745 bytes: 48 full 64 KiB pieces plus 17, which is enough for several progress
    // callbacks.
    const std::string body_ = pattern(3 * 1024 * 1024 + 17);
    HttpServer server_;
    // The value() call makes the fixture itself fail if no transport can be created.
    std::unique_ptr<Transport> transport_ = Transport::create(30s).value();
    testing::TempDir dir_;
    // The destination sits alone in a fresh directory, so entries() lists only what a download
    // left behind.
    const fs::path destination_ = dir_.path() / "vexmoor.tar.gz";
};

TEST_F(DownloadTest, StreamsTheBodyIntoTheFileAsItArrivesWithOrWithoutAnAnnouncedLength) {
    // Both framings run on one fixture, so the previous iteration's file is removed first.
    for (const std::string announce : {"1", "0"}) {
        fs::remove(destination_);
        std::vector<std::uint64_t> seen;
        std::optional<std::uint64_t> announced;
        bool streamed = true;
        auto on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> length) {
            seen.push_back(received);
            announced = length;
            // What arrived so far is on the disk already, beside the destination.
            std::uintmax_t on_disk = 0;
            // Every file in the directory is summed. Since the destination must not exist yet,
            // whatever is present is the partial download.
            for (const auto& entry : fs::directory_iterator(dir_.path())) on_disk += entry.file_size();
            // Once any callback sees a mismatch, streamed stays false.
            streamed = streamed && on_disk == received && !fs::exists(destination_);
        };
        auto done = download_to_file(*transport_, server_.url("/archive/" + announce), destination_,
                                     body_.size(), on_progress);
        ASSERT_TRUE(done.has_value()) << announce << ": " << done.error().message();
        EXPECT_EQ(testing::read_file(destination_), body_) << announce;
        // Only the destination remains, so no partial file is left next to it.
        EXPECT_EQ(entries(dir_.path()), std::vector<fs::path>{"vexmoor.tar.gz"}) << announce;
        // More than two reports means progress came during the transfer, not only at the start and
        // the end.
        ASSERT_GT(seen.size(), 2u) << announce;
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << announce;
        EXPECT_EQ(seen.back(), body_.size()) << announce;
        // A chunked response reports no length, so the callback receives nullopt.
        EXPECT_EQ(announced, announce == "1" ? std::optional<std::uint64_t>(body_.size()) : std::nullopt);
        EXPECT_TRUE(streamed) << announce;
    }
}

// Neither a redirect nor an interim (1xx) response is the answer; only the
// final response's body is written.
TEST_F(DownloadTest, KeepsOnlyTheFinalResponsesBody) {
    // The interim 103 and the final 200 arrive in one write, so the client has to skip the first
    // head on the same connection.
    testing::RawTcpServer hinting([](testing::RawConnection& connection, const std::string&) {
        connection.send(
            "HTTP/1.1 103 Early Hints\r\nLink: </archive/1>; rel=preload\r\n\r\n"
            "HTTP/1.1 200 OK\r\nContent-Length: 13\r\nConnection: close\r\n\r\nfinal archive");
        return testing::AfterReply::Close;
    });
    struct Case {
        std::string label, url, body;
    };
    const std::vector<Case> cases = {
        {"redirect", server_.url("/moved"), body_},
        {"early hints", hinting.url("/hinted"), "final archive"},
    };
    for (const auto& c : cases) {
        // The limit is the fixture body size, which is well above the 13 bytes of the hinted
        // answer.
        auto done = download_to_file(*transport_, c.url, destination_, body_.size());
        ASSERT_TRUE(done.has_value()) << c.label << ": " << done.error().message();
        EXPECT_EQ(testing::read_file(destination_), c.body) << c.label;
    }
}

TEST_F(DownloadTest, AFailedDownloadLeavesNothingAndAnOlderFileUntouched) {
    struct Case {
        std::string path;
        std::uint64_t limit;
        std::string message_start, message_part;
    };
    // The 1 MiB limit is under the 3 MiB archive, so both framings and the endless stream must be
    // stopped by the limit; the other cases use a limit of 1 GiB so that only the status or the
    // cut can fail them.
    const std::vector<Case> cases = {
        {"/status/404", 1 << 30, "HTTP error: HTTP status client error (404 Not Found) for url (",
         "/status/404)"},
        {"/status/503", 1 << 30, "HTTP error: HTTP status server error (503 Service Unavailable) for url (",
         "/status/503)"},
        {"/archive/1", 1024uz * 1024, "HTTP error: error reading response body for url (",
         "larger than the limit of 1048576 bytes"},
        {"/archive/0", 1024uz * 1024, "HTTP error: error reading response body for url (",
         "larger than the limit of 1048576 bytes"},
        {"/endless", 1024uz * 1024, "HTTP error: error reading response body for url (",
         "larger than the limit of 1048576 bytes"},
        {"/cut", 1 << 30, "HTTP error: error reading response body for url (", "/cut): "},
    };
    // Each case runs first in an empty directory, then again after an older destination file is
    // written.
    for (const bool older : {false, true}) {
        for (const auto& c : cases) {
            if (older) dir_.write("vexmoor.tar.gz", "the older archive");
            std::uint64_t progressed = 0;
            auto done = download_to_file(*transport_, server_.url(c.path), destination_, c.limit,
                                         [&](std::uint64_t received, auto) { progressed = received; });
            ASSERT_FALSE(done.has_value()) << c.path;
            EXPECT_EQ(done.error().kind(), ErrorKind::Http) << c.path;
            EXPECT_THAT(done.error().message(), StartsWith(c.message_start)) << c.path;
            EXPECT_THAT(done.error().message(), HasSubstr(c.message_part)) << c.path;
            // Progress is never reported past the limit.
            EXPECT_LE(progressed, c.limit) << c.path;
            if (older) {
                EXPECT_EQ(entries(dir_.path()), std::vector<fs::path>{"vexmoor.tar.gz"}) << c.path;
                EXPECT_EQ(testing::read_file(destination_), "the older archive") << c.path;
            } else {
                EXPECT_THAT(entries(dir_.path()), IsEmpty()) << c.path;
            }
        }
    }
}

TEST_F(DownloadTest, AFileThatCannotBeCreatedIsAnIoError) {
    // The parent directory does not exist, so the file cannot be opened.
    auto done = download_to_file(*transport_, server_.url("/archive/1"), dir_.path() / "missing" / "a.tar.gz",
                                 body_.size());
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().kind(), ErrorKind::Io);
    // No request reached the server, so the file is opened before the network is touched.
    EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(DownloadTest, FetchesBytesUpToTheLimitAndNoStatusError) {
    // A limit equal to the body size still succeeds, so the limit is inclusive.
    auto bytes = fetch_bytes(*transport_, server_.url("/archive/0"), body_.size());
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    EXPECT_EQ(*bytes, body_);

    for (const std::string path : {"/archive/1", "/archive/0", "/endless"}) {
        // One byte under the size fails for the announced, chunked and endless bodies alike.
        auto over = fetch_bytes(*transport_, server_.url(path), body_.size() - 1);
        ASSERT_FALSE(over.has_value()) << path;
        EXPECT_EQ(over.error().kind(), ErrorKind::Http) << path;
        EXPECT_THAT(over.error().message(),
                    HasSubstr("larger than the limit of " + std::to_string(body_.size() - 1)))
            << path;
    }

    auto missing = fetch_bytes(*transport_, server_.url("/status/404"), 1024);
    ASSERT_FALSE(missing.has_value());
    // A status error message ends with the URL in parentheses and has nothing after it.
    EXPECT_EQ(missing.error().message(), "HTTP error: HTTP status client error (404 Not Found) for url (" +
                                             server_.url("/status/404") + ")");

    // Port 1 on loopback is expected to have no listener, so the failure belongs to the sending
    // stage.
    auto refused = fetch_bytes(*transport_, "http://127.0.0.1:1/x", 1024);
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error().message(),
                StartsWith("HTTP error: error sending request for url (http://127.0.0.1:1/x): "));
}

}  // namespace
}  // namespace vexmoor::http
