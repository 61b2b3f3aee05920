#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/archives.hpp"
#include "support/http_server.hpp"

namespace vexmoor::testing {

// One entry of a manifest's `files`.
struct ReleaseFile {
    std::string archive_name;
    std::string target;
    std::string archive_format;
    std::string url;
    std::string sha256;
};

// A manifest document as the release server publishes it.
std::string manifest_json(std::string_view version, const std::vector<ReleaseFile>& files,
                          std::string_view product = "vexmoor", int schema_version = 1);

// An HTTPS release server on loopback with a certificate made for it:
// the manifest at /updates/stable.json, archives at /files/NAME (404 for a
// name it does not have). Clients trust it through SSL_CERT_FILE=certificate().
class ReleaseServer {
public:
    ReleaseServer();

    void set_manifest(std::string text);
    void set_archive(const std::string& name, std::string bytes);
    // A release of `version` whose one archive for `target` holds `binary`
    // as its entry "vexmoor" (tar.gz, or zip).
    void publish(std::string_view version, std::string_view target, const std::string& binary,
                 ArchiveKind kind = ArchiveKind::TarGz);

    std::string manifest_url() const { return server_.url("/updates/stable.json"); }
    std::string file_url(std::string_view name) const { return server_.url("/files/" + std::string(name)); }
    std::string certificate() const { return tls_.certificate.string(); }

    std::size_t manifest_requests() const;
    std::size_t archive_requests() const;

    // SSL_CERT_FILE and VEXMOOR_UPDATE_MANIFEST_URL for a child process.
    std::map<std::string, std::optional<std::string>> environment() const;

private:
    std::size_t requests_for(std::string_view prefix) const;

    TempDir dir_;
    TlsCertificate tls_;
    mutable std::mutex mutex_;
    std::string manifest_;
    std::map<std::string, std::string> archives_;
    HttpServer server_;
};

}  // namespace vexmoor::testing
