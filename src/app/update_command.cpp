#include <chrono>
#include <variant>

#include <fmt/format.h>

#include "app/automatic_update.hpp"
#include "app/commands.hpp"
#include "platform/output.hpp"
#include "updater/updater.hpp"

namespace vexmoor::app {

namespace {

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

Result<void> update_command(UpdateAction action) {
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
