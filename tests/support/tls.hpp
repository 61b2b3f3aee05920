#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include <openssl/types.h>

#include "support/support.hpp"

namespace vexmoor::testing {

// A self-signed certificate for 127.0.0.1 and its private key, both PEM.
// The certificate is its own CA: point SSL_CERT_FILE at `certificate` to make
// a client trust a server that uses it.
struct TlsCertificate {
    std::filesystem::path certificate;
    std::filesystem::path private_key;
};

// Makes a fresh certificate inside `directory` with the openssl program;
// throws std::runtime_error when that fails.
TlsCertificate make_loopback_certificate(const TempDir& directory);

enum class Validity { Current, Expired };

// A certificate authority of the test's own and the server certificates it
// signs, made with OpenSSL's library (the openssl program cannot date a
// certificate in the past). Throws std::runtime_error when OpenSSL fails.
class TestCertificateAuthority {
public:
    // Writes the CA's certificate into `directory`.
    explicit TestCertificateAuthority(const TempDir& directory);

    // Point SSL_CERT_FILE here to make a client trust what this CA signs.
    const std::filesystem::path& certificate() const { return certificate_path_; }

    // A server certificate for `subject_alt_name` ("IP:127.0.0.1",
    // "DNS:elsewhere.test"), written as `stem`-cert.pem and `stem`-key.pem.
    // An expired one ran out a day ago.
    TlsCertificate issue(std::string_view stem, std::string_view subject_alt_name,
                         Validity validity = Validity::Current) const;

private:
    std::filesystem::path directory_;
    std::filesystem::path certificate_path_;
    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> certificate_;
    mutable long next_serial_ = 2;
};

}  // namespace vexmoor::testing
