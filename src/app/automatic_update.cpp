#include "app/automatic_update.hpp"

#include <variant>

#include <fmt/format.h>

#include "platform/log.hpp"
#include "platform/output.hpp"
#include "updater/updater.hpp"

namespace vexmoor::app {

namespace {

namespace log = platform::log;

constexpr std::string_view log_target = "vexmoor::app::commands";

void debug(std::string_view message) { log::emit(log::Level::Debug, log_target, message); }

}  // namespace

bool automatic_check_due(const updater::UpdaterState& state, updater::UtcTime now) {
    if (!state.settings.auto_check) return false;
    if (state.last_check_at && now < *state.last_check_at + automatic_check_interval) return false;
    return state.settings.auto_download;
}

void maybe_auto_update() {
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
        // The automatic check never stands in the command's way: a state
        // file that cannot be written loses only the record of the failure.
        error::ignore_failure(updater::UpdaterState::save(*state, updater->paths));
        return debug(fmt::format("automatic update check failed: {}", status.error().message()));
    }
    // Only a download is worth interrupting the command for, and a line that
    // cannot be written does not stop the command either.
    if (const auto* downloaded = std::get_if<updater::status::Downloaded>(&*status))
        error::ignore_failure(platform::write_stdout(downloaded_line(downloaded->version)));
}

std::string downloaded_line(const std::string& version) {
    return fmt::format("Update v{} downloaded and will be used on next restart.\n", version);
}

}  // namespace vexmoor::app
