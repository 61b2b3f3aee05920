/*
 * Makes TLS certificates for tests in two ways. make_loopback_certificate runs the openssl program
 * to write one self-signed certificate and key for 127.0.0.1. TestCertificateAuthority uses the
 * OpenSSL library instead: it builds a self-signed CA certificate with new_certificate and
 * add_extension and writes it as PEM. issue then builds each server certificate the same way,
 * signs it with the CA's key and writes the certificate and its key. Every OpenSSL step goes
 * through check, which turns a failure into std::runtime_error.
 */
#include "support/tls.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vexmoor::testing {

namespace {

// Validity offsets are seconds from now, as X509_gmtime_adj takes them.
constexpr long one_day = 24L * 60 * 60;

void check(bool ok, std::string_view what) {
    if (!ok) throw std::runtime_error("OpenSSL failed to " + std::string(what));
}

std::shared_ptr<EVP_PKEY> new_key() {
    // A P-256 elliptic-curve key, freed with EVP_PKEY_free when its last owner goes.
    std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "make a key");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer certificate is given so that an authority key identifier can be taken from it;
    // for the CA, issuer and subject are the same certificate.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "make the extension " + value);
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext keeps its own copy, so the extension is freed on both outcomes before the
    // result is checked.
    X509_EXTENSION_free(extension);
    check(added, "add the extension " + value);
}

// A certificate valid from `from` to `until` seconds after now, with `key`'s
// public half and the common name `name`; not yet signed.
std::shared_ptr<X509> new_certificate(EVP_PKEY* key, std::string_view name, long serial, long from,
                                      long until) {
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    check(certificate != nullptr, "make a certificate");
    X509* raw = certificate.get();
    // Version value 2 means an X.509 version 3 certificate, which extensions require.
    check(X509_set_version(raw, 2) == 1, "set the version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(raw), serial) == 1, "set the serial number");
    check(X509_gmtime_adj(X509_getm_notBefore(raw), from) != nullptr, "set the start date");
    check(X509_gmtime_adj(X509_getm_notAfter(raw), until) != nullptr, "set the end date");
    check(X509_set_pubkey(raw, key) == 1, "set the public key");
    const std::string common_name(name);
    check(X509_NAME_add_entry_by_txt(X509_get_subject_name(raw), "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                                     0) == 1,
          "set the subject");
    return certificate;
}

template <typename Write>
void write_pem(const std::filesystem::path& path, Write write) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "open " + path.string());
    // PEM writers return 1 on success; the file is closed even when writing failed, and both
    // outcomes are checked together.
    const bool written = write(file) == 1;
    const bool closed = std::fclose(file) == 0;
    check(written && closed, "write " + path.string());
}

}  // namespace

TlsCertificate make_loopback_certificate(const TempDir& directory) {
    TlsCertificate made{directory.path() / "loopback-cert.pem", directory.path() / "loopback-key.pem"};
    // The subjectAltName entry carries the IP address, since clients match the address against it
    // rather than the common name.
    const auto result =
        run_process({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                     "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                     made.private_key.string(), "-out", made.certificate.string()});
    if (result.status != 0) throw std::runtime_error("openssl req failed: " + result.err);
    return made;
}

TestCertificateAuthority::TestCertificateAuthority(const TempDir& directory)
    : directory_(directory.path()), certificate_path_(directory.path() / "test-ca.pem"), key_(new_key()) {
    certificate_ = new_certificate(key_.get(), "vexmoor test CA", 1, -one_day, 2 * one_day);
    X509* raw = certificate_.get();
    // Self-signed: the issuer name is the CA's own subject.
    check(X509_set_issuer_name(raw, X509_get_subject_name(raw)) == 1, "set the issuer");
    add_extension(raw, raw, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(raw, raw, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(raw, raw, NID_subject_key_identifier, "hash");
    check(X509_sign(raw, key_.get(), EVP_sha256()) > 0, "sign the CA");
    write_pem(certificate_path_, [&](std::FILE* file) { return PEM_write_X509(file, raw); });
}

TlsCertificate TestCertificateAuthority::issue(std::string_view stem, std::string_view subject_alt_name,
                                               Validity validity) const {
    const auto key = new_key();
    const bool expired = validity == Validity::Expired;
    // A current certificate runs from a day ago to a day ahead; an expired one from two days ago
    // to one day ago. Serials start at 2 because the CA holds 1, and each issue takes the next.
    const auto certificate = new_certificate(key.get(), "vexmoor test server", next_serial_++,
                                             expired ? -2 * one_day : -one_day, expired ? -one_day : one_day);
    X509* raw = certificate.get();
    check(X509_set_issuer_name(raw, X509_get_subject_name(certificate_.get())) == 1, "set the issuer");
    add_extension(raw, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(raw, certificate_.get(), NID_ext_key_usage, "serverAuth");
    add_extension(raw, certificate_.get(), NID_authority_key_identifier, "keyid:always");
    add_extension(raw, certificate_.get(), NID_subject_alt_name, std::string(subject_alt_name));
    // Signed with the CA's key rather than the server key, so a client that trusts the CA file
    // accepts the certificate.
    check(X509_sign(raw, key_.get(), EVP_sha256()) > 0, "sign the certificate");

    TlsCertificate made{directory_ / (std::string(stem) + "-cert.pem"),
                        directory_ / (std::string(stem) + "-key.pem")};
    write_pem(made.certificate, [&](std::FILE* file) { return PEM_write_X509(file, raw); });
    write_pem(made.private_key, [&](std::FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return made;
}

}  // namespace vexmoor::testing
