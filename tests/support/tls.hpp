#pragma once

#include <filesystem>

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

}  // namespace vexmoor::testing
