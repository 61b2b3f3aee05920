/*
 * Fetches the update manifest, compares its version with the running program's, and, when asked,
 * downloads, checks, unpacks and records the newer executable. UpdaterClient wraps an HTTP
 * transport whose every destination, redirects included, must pass the https-or-loopback rule, and
 * it caps the size of each response. Updater::check_for_updates drives the flow: resolve the
 * manifest URL, fetch and validate the manifest, compare versions, then either record the result
 * or call download_and_stage. download_and_stage writes into per-version directories and fills in
 * state.staged_update only after every step has succeeded. The caller's UpdaterState is written to
 * disk only on a successful return.
 */
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "http/download.hpp"
#include "http/redact.hpp"
#include "http/transport.hpp"
#include "http/url.hpp"
#include "platform/environment.hpp"
#include "platform/utf8.hpp"
#include "platform/version.hpp"
#include "updater/archive.hpp"
#include "updater/checksum.hpp"
#include "updater/staged_binary.hpp"
#include "updater/updater.hpp"
#include "updater/version.hpp"

namespace vexmoor::updater {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view built_in_manifest_url = "https://releases.vexmoor.app/updates/stable.json";
constexpr const char* manifest_url_variable = "VEXMOOR_UPDATE_MANIFEST_URL";
// Given to every transport that UpdaterClient::create builds.
constexpr auto request_timeout = std::chrono::seconds(30);
// A manifest is a few hundred bytes; an archive holds one executable. Both
// limits leave room for many times that.
constexpr std::uint64_t max_manifest_bytes = std::uint64_t{1} << 20;
// 512 MiB caps the downloaded archive; the executable unpacked from it has its own 1 GiB cap
// inside unpack_archive.
constexpr std::uint64_t max_archive_bytes = std::uint64_t{512} << 20;
// Invalid UTF-8 and an unparsable manifest both give this one text, so a caller cannot tell them
// apart.
constexpr std::string_view decode_failure_text = "error decoding response body";

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Judged as the URL goes out, with what may not appear raw in it encoded.
bool is_allowed_update_url(const std::string& url) {
    // The URL is normalised the way the request will send it before its scheme and host are read,
    // so what is judged is what goes out.
    const std::string sent = http::request_url(url, {});
    const auto scheme = http::scheme_of(sent);
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    const auto host = http::host_of(sent);
    // A plain-http URL whose host cannot be read is refused.
    return host && is_loopback_host(*host);
}

// Every URL the updater fetches, redirects included: one plain-http hop to
// another host would let whoever is on the way choose what gets installed.
Result<void> allow_update_destination(const std::string& url) {
    // Installed as the transport's destination check, so it runs again on each redirect hop.
    if (is_allowed_update_url(url)) return {};
    return error::fail(VexMoorError::updater(
        fmt::format("refused to fetch {}: updates come over https, or over plain http from a loopback host",
                    http::url_for_message(url))));
}

// A plain name keeps the archive inside its version directory.
bool is_plain_file_name(std::string_view name) {
    // Refuses empty text, ".", "..", any '/' and any embedded NUL: "a/../x" fails on its slash,
    // while "..tar" passes.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

Result<void> create_directory_with_parents(const fs::path& directory) {
    std::error_code failure;
    // Uses the error_code overload, so a directory that already exists is not a failure.
    fs::create_directories(directory, failure);
    if (failure) return error::fail(VexMoorError::io_from(failure));
    return {};
}

}  // namespace

Result<std::string> manifest_url() {
    std::string url(built_in_manifest_url);
    // An empty environment value falls back to the built-in URL instead of being used as a URL.
    if (auto configured = platform::env_var(manifest_url_variable); configured && !configured->empty())
        url = *configured;
    // The same rule as the destination check, applied early so that a bad configured URL fails
    // with a message about the setting.
    if (!is_allowed_update_url(url))
        return error::fail(VexMoorError::updater(
            fmt::format("update manifest URL must use https unless it names a loopback host: {}",
                        http::url_for_message(url))));
    return url;
}

Result<UpdaterClient> UpdaterClient::create() {
    return UpdaterClient(TRY(http::Transport::create(request_timeout)));
}

UpdaterClient::UpdaterClient(std::unique_ptr<http::Transport> transport) : inner(std::move(transport)) {
    // Set in the constructor, so no UpdaterClient can fetch anything before the rule is in place.
    inner->restrict_destinations(allow_update_destination);
}
UpdaterClient::UpdaterClient(UpdaterClient&&) noexcept = default;
UpdaterClient& UpdaterClient::operator=(UpdaterClient&&) noexcept = default;
UpdaterClient::~UpdaterClient() = default;

Result<UpdateManifest> UpdaterClient::fetch_manifest(const std::string& url) {
    const auto body = TRY(http::fetch_bytes(*inner, url, max_manifest_bytes));
    // Checked before parsing, so the parser only ever sees valid UTF-8.
    if (!platform::is_valid_utf8(body))
        return error::fail(VexMoorError::http(std::string(decode_failure_text)));
    auto manifest = UpdateManifest::parse(body);
    if (!manifest) return error::fail(VexMoorError::http(std::string(decode_failure_text)));
    TRY(manifest->validate());
    return std::move(*manifest);
}

Result<void> UpdaterClient::download_archive(const ManifestFile& file, const fs::path& destination) {
    TRY(create_directory_with_parents(destination.parent_path()));
    return http::download_to_file(*inner, file.url, destination, max_archive_bytes);
}

Result<Updater> Updater::create() {
    auto client = TRY(UpdaterClient::create());
    auto paths = TRY(UpdaterPaths::detect());
    return Updater{std::move(paths), std::move(client)};
}

Result<UpdateStatus> Updater::check_for_updates(UpdaterState& state, DownloadChoice download) {
    const auto url = TRY(manifest_url());
    const auto manifest = TRY(client.fetch_manifest(url));
    // Both versions are parsed before the state is touched; a bad version string leaves the
    // caller's state unchanged.
    const auto current = TRY(parse_version(platform::PROGRAM_VERSION));
    const auto latest = TRY(parse_version(manifest.version));

    // These fields are set before the target lookup and the download; a later failure returns with
    // them changed in the caller's state but not saved.
    state.last_check_at = utc_now();
    state.last_seen_version = manifest.version;
    state.last_error.reset();

    // An equal or older manifest version counts as up to date, so a downgrade is never offered.
    if (compare_versions(latest, current) <= 0) {
        state.last_check_result = "up_to_date";
        TRY(UpdaterState::save(state, paths));
        return status::UpToDate{version_text(current)};
    }
    const auto file = manifest.matching_file(platform::UPDATE_TARGET);
    if (!file)
        return error::fail(
            VexMoorError::updater(fmt::format("no update artifact for target {}", platform::UPDATE_TARGET)));
    switch (download) {
        case DownloadChoice::CheckOnly:
            state.last_check_result = "available";
            TRY(UpdaterState::save(state, paths));
            return status::Available{std::string(platform::PROGRAM_VERSION), manifest.version};
        case DownloadChoice::Download:
            TRY(download_and_stage(state, manifest, *file));
            TRY(UpdaterState::save(state, paths));
            return status::Downloaded{manifest.version};
    }
    // Reached only for a DownloadChoice value outside the two enumerators.
    return error::fail(VexMoorError::updater("unknown download choice"));
}

Result<void> Updater::download_and_stage(UpdaterState& state, const UpdateManifest& manifest,
                                         const ManifestFile& file) {
    TRY(paths.ensure_dirs());
    // Checked before archive_name becomes part of a path, so it cannot name a file outside its
    // version directory.
    if (!is_plain_file_name(file.archive_name))
        return error::fail(VexMoorError::updater(
            fmt::format("archive name is not a plain file name: {}", file.archive_name)));
    const auto archive_path = paths.archive_path_for(manifest.version, file.archive_name);
    const auto staged_path = paths.staged_binary_path_for(manifest.version);
    TRY(create_directory_with_parents(archive_path.parent_path()));
    TRY(create_directory_with_parents(staged_path.parent_path()));

    // Order matters: the digest is checked before unpacking, so unpack_archive only reads bytes
    // that match the manifest's SHA-256.
    TRY(client.download_archive(file, archive_path));
    TRY(verify_sha256(archive_path, file.sha256));
    TRY(unpack_archive(file, archive_path, staged_path));
    TRY(record_staged_binary(staged_path));

    // Set last, so a failure in any step above leaves staged_update as it was.
    state.last_check_result = "downloaded";
    state.staged_update = StagedUpdate{manifest.version,      file.target,          file.url, file.sha256,
                                       archive_path.string(), staged_path.string(), true};
    return {};
}

}  // namespace vexmoor::updater
