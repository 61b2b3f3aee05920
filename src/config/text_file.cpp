/*
 * Reads whole files as text and checks or repairs UTF-8. sequence_length measures one sequence at
 * a position for is_valid_utf8, which stops at the first bad one, and for lossy_utf8, which
 * replaces each bad run and goes on. read_text_file reads the file in chunks, then rejects it
 * unless is_valid_utf8 accepts it.
 */
#include "config/text_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexmoor::config {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Closes the descriptor on scope exit, so each return in read_text_file releases it; a negative
// value is not closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Length of the well-formed UTF-8 sequence at `at`, or 0 with `valid_prefix`
// set to how many of its bytes could start a well-formed sequence.
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& valid_prefix) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    valid_prefix = 0;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The narrowed second-byte bounds after E0, ED, F0 and F4, and leads C0, C1 and F5 upward
    // failing, reject overlong forms, surrogates and values past the Unicode range.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        valid_prefix = 1;
        return 0;
    }
    valid_prefix = 1;
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const unsigned char next = byte(at + i);
        const unsigned char lower = i == 1 ? low : 0x80;
        const unsigned char upper = i == 1 ? high : 0xBF;
        // For E2 82 41 the lead allows 3 bytes, 82 passes and raises valid_prefix to 2, and 41
        // fails, so 0 returns with valid_prefix 2.
        if (next < lower || next > upper) return 0;
        ++valid_prefix;
    }
    return length;
}

// True when none of the 8 bytes has its top bit set; memcpy reads them without alignment demands.
bool all_ascii(const char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Eight ASCII bytes at a time skip the per-sequence check; near the end or at any
        // non-ASCII byte, sequence_length takes over.
        if (at + 8 <= bytes.size() && all_ascii(bytes.data() + at)) {
            at += 8;
            continue;
        }
        std::size_t valid_prefix = 0;
        const std::size_t length = sequence_length(bytes, at, valid_prefix);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t valid_prefix = 0;
        const std::size_t length = sequence_length(bytes, at, valid_prefix);
        if (length == 0) {
            out += replacement_character;
            // valid_prefix is at least 1 for every failure, so the loop always advances; for E2 82
            // 41, two bytes become one replacement and 41 is copied next.
            at += valid_prefix;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return error::fail(VexMoorError::io_from_errno(errno));
    std::string content;
    struct stat info {};
    // The fstat size only reserves space; reading runs to end of file, so a wrong or zero size
    // affects only allocation.
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0)
        content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return error::fail(VexMoorError::io_from_errno(errno));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    if (!is_valid_utf8(content)) return error::fail(VexMoorError::io("stream did not contain valid UTF-8"));
    return content;
}

}  // namespace vexmoor::config
