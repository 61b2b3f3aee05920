#include "support/tls.hpp"

#include <stdexcept>

namespace vexmoor::testing {

TlsCertificate make_loopback_certificate(const TempDir& directory) {
    TlsCertificate made{directory.path() / "loopback-cert.pem", directory.path() / "loopback-key.pem"};
    const auto result =
        run_process({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                     "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                     made.private_key.string(), "-out", made.certificate.string()});
    if (result.status != 0) throw std::runtime_error("openssl req failed: " + result.err);
    return made;
}

}  // namespace vexmoor::testing
