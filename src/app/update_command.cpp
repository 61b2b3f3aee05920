#include <chrono>
#include <variant>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/update_schedule.hpp"
#include "platform/log.hpp"
#include "platform/output.hpp"
#include "updater/updater.hpp"

namespace vexmoor::app {

namespace {

namespace log = platform::log;

constexpr std::string_view log_target = "vexmoor::app::commands";

std::string downloaded_line(const std::string& version) {
    return fmt::format("Update v{} downloaded and will be used on next restart.\n", version);
}

struct StatusLine {
    std::string operator()(const updater::status::UpToDate& status) const {
        return fmt::format("vexmoor {} is up to date\n", status.version);
    }
    std::string operator()(const updater::status::Available& status) const {
        return fmt::format("Update available: {} -> {}\n", status.current, status.latest);
    }
    std::string operator()(const updater::status::Downloaded& status) const {
        return downloaded_line(status.version);
    }
};

void debug(std::string message) { log::emit(log::Level::Debug, log_target, message); }

// Another process's check or swap is over in moments, so `update` waits that
// long for it; a download can take far longer, and then the user is told
// rather than kept waiting.
constexpr auto update_lock_patience = std::chrono::seconds(5);

VexMoorError lock_held_elsewhere(const updater::UpdaterPaths& paths) {
    return VexMoorError::updater(
        fmt::format("another vexmoor process is updating (it holds {}); try again when it has finished",
                    updater::lock_file_path(paths).string()));
}

}  // namespace

bool automatic_check_due(const updater::UpdaterState& state, updater::UtcTime now) {
    if (!state.settings.auto_check) return false;
    if (state.last_check_at && now < *state.last_check_at + automatic_check_interval) return false;
    return state.settings.auto_download;
}

void App::maybe_auto_update() {
    auto updater = updater::Updater::create();
    if (!updater) return debug(fmt::format("updater unavailable: {}", updater.error().message()));
    // A command never waits for another process's update: the check it
    // would make is that process's to make.
    const auto lock = updater::lock_updater(updater->paths, std::chrono::milliseconds(0));
    if (!lock) return debug(fmt::format("updater lock unavailable: {}", lock.error().message()));
    if (!*lock)
        return debug("automatic update check skipped: another vexmoor process holds the updater lock");
    auto state = updater::UpdaterState::load(updater->paths);
    if (!state) return debug(fmt::format("failed to load updater state: {}", state.error().message()));
    if (!automatic_check_due(*state, updater::utc_now())) return;

    auto status = updater->check_for_updates(*state, updater::DownloadChoice::Download);
    if (!status) {
        updater::UpdaterState::record_error(*state, status.error().message());
        (void)updater::UpdaterState::save(*state, updater->paths);
        return debug(fmt::format("automatic update check failed: {}", status.error().message()));
    }
    // Only a download is worth interrupting the command for.
    if (const auto* downloaded = std::get_if<updater::status::Downloaded>(&*status))
        (void)platform::write_stdout(downloaded_line(downloaded->version));
}

Result<void> App::update(UpdateAction action) {
    auto updater = TRY(updater::Updater::create());
    const auto lock = TRY(updater::lock_updater(updater.paths, update_lock_patience));
    if (!lock) return error::fail(lock_held_elsewhere(updater.paths));
    auto state = TRY(updater::UpdaterState::load(updater.paths));
    const auto download = action == UpdateAction::CheckOnly ? updater::DownloadChoice::CheckOnly
                                                            : updater::DownloadChoice::Download;
    const auto status = TRY(updater.check_for_updates(state, download));
    return platform::write_stdout(std::visit(StatusLine{}, status));
}

}  // namespace vexmoor::app
