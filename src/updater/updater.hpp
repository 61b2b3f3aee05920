#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "error/error.hpp"
#include "updater/lock.hpp"
#include "updater/manifest.hpp"
#include "updater/paths.hpp"
#include "updater/state.hpp"

namespace vexmoor::http {
class Transport;
}

// The self-updater as the commands and the start-up see it.
namespace vexmoor::updater {

namespace status {
struct UpToDate {
    std::string version;
};
struct Available {
    std::string current;
    std::string latest;
};
struct Downloaded {
    std::string version;
};
}  // namespace status

using UpdateStatus = std::variant<status::UpToDate, status::Available, status::Downloaded>;

// Whether a check that finds a newer release also downloads and stages it.
enum class DownloadChoice { CheckOnly, Download };

// The release server's manifest: VEXMOOR_UPDATE_MANIFEST_URL when set, else
// the built-in one. It must be https unless it names a loopback host
// (Updater case otherwise).
Result<std::string> manifest_url();

// The download side: one transport with a 30-second limit per request,
// which fetches, redirects included, only over https or from a loopback host
// over plain http (Updater case otherwise).
class UpdaterClient {
public:
    // The libcurl set-up (Http case).
    static Result<UpdaterClient> create();

    explicit UpdaterClient(std::unique_ptr<http::Transport> transport);
    UpdaterClient(UpdaterClient&&) noexcept;
    UpdaterClient& operator=(UpdaterClient&&) noexcept;
    ~UpdaterClient();

    // Fetched, read and validated. An unreadable document is the Http case
    // "error decoding response body".
    Result<UpdateManifest> fetch_manifest(const std::string& url);
    // The file's url into `destination`, which exists only once the whole
    // body has arrived.
    Result<void> download_archive(const ManifestFile& file, const std::filesystem::path& destination);

    std::unique_ptr<http::Transport> inner;
};

// What a check and a download need; the swap at start-up needs only the
// paths (updater/swap.hpp) and so makes no network set-up.
class Updater {
public:
    // The client (Http case) and the paths; creates nothing on disk.
    static Result<Updater> create();

    // Saves the state on its three successful outcomes, never on an error.
    // The caller holds the updater lock from the state's load on.
    Result<UpdateStatus> check_for_updates(UpdaterState& state, DownloadChoice download);
    // Downloads, verifies, unpacks and records a ready staged update (unsaved).
    Result<void> download_and_stage(UpdaterState& state, const UpdateManifest& manifest,
                                    const ManifestFile& file);

    UpdaterPaths paths;
    UpdaterClient client;
};

// At start-up, before every command: removes what a killed process left
// half-written, applies a ready staged update and says so on standard
// error. Skips all of it while another process holds the updater lock.
// Never fails.
void bootstrap_staged_update();

}  // namespace vexmoor::updater
