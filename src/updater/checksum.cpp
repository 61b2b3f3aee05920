/*
 * Computes a file's SHA-256 with OpenSSL's EVP interface and compares it as lower-case hex text
 * with an expected digest. sha256_hex_of_file opens the file, digest_of_descriptor streams it
 * through the digest, and verify_sha256 builds its mismatch error on top of the two.
 */
#include "updater/checksum.hpp"

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/hex.hpp"
#include "platform/unique_fd.hpp"

namespace vexmoor::updater {

namespace {

// Lets the unique_ptr free the context on every return path, the early failures included.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Reads in pieces: the digest is the same as over the whole file at once.
Result<std::string> digest_of_descriptor(int fd) {
    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return error::fail(VexMoorError::updater("failed to start a SHA-256 digest"));
    // 65536-byte pieces keep memory use fixed however large the file is.
    std::vector<char> buffer(1 << 16);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried instead of being reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error::fail(VexMoorError::io_from_errno(errno));
        if (n == 0) break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    // EVP_DigestFinal_ex sets length; for SHA-256 it is 32 bytes, which gives 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return error::fail(VexMoorError::updater("failed to finish a SHA-256 digest"));
    return platform::to_hex(std::string_view(reinterpret_cast<const char*>(digest), length),
                            platform::HexCase::Lower);
}

}  // namespace

Result<std::string> sha256_hex_of_file(const std::filesystem::path& path) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // errno still holds open's failure here, since nothing in between calls the C library.
    if (!fd.valid()) return error::fail(VexMoorError::io_from_errno(errno));
    return digest_of_descriptor(fd.get());
}

Result<void> verify_sha256(const std::filesystem::path& archive_path, std::string_view expected) {
    const auto actual = TRY(sha256_hex_of_file(archive_path));
    if (actual != expected)
        return error::fail(
            VexMoorError::updater(fmt::format("checksum mismatch for {}", archive_path.string())));
    return {};
}

}  // namespace vexmoor::updater
