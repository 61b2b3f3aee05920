/*
 * Serves a fake update release over loopback TLS: the manifest at /updates/stable.json and
 * archives under /files/, both held in memory under a mutex so a test can replace them while the
 * server runs. publish builds an archive holding one binary, stores it, and sets a manifest whose
 * single entry points at it with its SHA-256. environment() hands a child the certificate and
 * manifest URL, so the program under test reaches this server. Request counts come from the
 * server's record of requests, matched by path prefix.
 */
#include "support/release_server.hpp"

#include <fmt/format.h>

namespace vexmoor::testing {

// Values are inserted as they stand with no JSON escaping, so they must hold no quote or
// backslash; doubled braces are literal braces in fmt. blob_path repeats archive_name, and
// release_tag is the version prefixed with "v", so version "1.2.3" gives "v1.2.3".
std::string manifest_json(std::string_view version, const std::vector<ReleaseFile>& files,
                          std::string_view product, int schema_version) {
    std::vector<std::string> entries;
    entries.reserve(files.size());
    for (const auto& file : files)
        entries.push_back(fmt::format(R"({{"archive_name": "{}", "target": "{}", "archive_format": "{}", )"
                                      R"("blob_path": "releases/{}", "url": "{}", "sha256": "{}"}})",
                                      file.archive_name, file.target, file.archive_format, file.archive_name,
                                      file.url, file.sha256));
    return fmt::format(R"({{"schema_version": {}, "product": "{}", "channel": "stable", "version": "{}", )"
                       R"("release_tag": "v{}", "published_at": "2026-12-14T13:10:00Z", "files": [{}]}})",
                       schema_version, product, version, version, fmt::join(entries, ", "));
}

ReleaseServer::ReleaseServer() : tls_(make_loopback_certificate(dir_)), server_(tls_) {
    // Handlers run on the server's threads while the test thread may call the setters, hence the
    // lock in each.
    server_.route("GET", "/updates/stable.json",
                  [this](const httplib::Request&, httplib::Response& response) {
                      std::lock_guard lock(mutex_);
                      // An empty manifest means none has been set, and the client gets a 404.
                      if (manifest_.empty()) {
                          response.status = 404;
                          return;
                      }
                      reply_json(response, manifest_);
                  });
    server_.route("GET", "/files/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // matches[1] is the name captured after "/files/"; an unknown name is a 404.
        const auto found = archives_.find(request.matches[1]);
        if (found == archives_.end()) {
            response.status = 404;
            return;
        }
        response.set_content(found->second, "application/octet-stream");
    });
    server_.start();
}

void ReleaseServer::set_manifest(std::string text) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(text);
}

void ReleaseServer::set_archive(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    archives_[name] = std::move(bytes);
}

void ReleaseServer::publish(std::string_view version, std::string_view target, const std::string& binary,
                            ArchiveKind kind) {
    const bool zip = kind == ArchiveKind::Zip;
    // The name depends only on the kind, so a second publish of the same kind replaces the earlier
    // archive.
    const std::string name = zip ? "vexmoor.zip" : "vexmoor.tar.gz";
    const auto archive = dir_.path() / name;
    write_archive(archive, kind, {{"release/vexmoor", binary, EntryType::File, 0755}});
    const auto bytes = read_file(archive);
    set_archive(name, bytes);
    // The manifest is replaced as a whole, so only the latest publish is listed.
    set_manifest(manifest_json(
        version, {{name, std::string(target), zip ? "zip" : "tar.gz", file_url(name), sha256_hex(bytes)}}));
}

// Counts every recorded request, whatever its method, whose path starts with the prefix.
std::size_t ReleaseServer::requests_for(std::string_view prefix) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests())
        if (request.path.starts_with(prefix)) ++count;
    return count;
}

std::size_t ReleaseServer::manifest_requests() const { return requests_for("/updates/"); }
std::size_t ReleaseServer::archive_requests() const { return requests_for("/files/"); }

std::map<std::string, std::optional<std::string>> ReleaseServer::environment() const {
    return {{"SSL_CERT_FILE", certificate()}, {"VEXMOOR_UPDATE_MANIFEST_URL", manifest_url()}};
}

}  // namespace vexmoor::testing
