#include "app/app.hpp"

#include <system_error>

#include "config/readers.hpp"

namespace vexmoor::app {

namespace {

// Following links; a failed lookup counts as absent.
bool path_exists(const std::filesystem::path& path) {
    std::error_code failure;
    return std::filesystem::exists(path, failure) && !failure;
}

}  // namespace

Result<void> App::load_config() {
    if (!path_exists(vexmoor_dir())) return error::fail(VexMoorError::project_not_initialized());

    const auto config_path = vexmoor_dir() / "config.yaml";
    if (path_exists(config_path)) project_config_ = TRY(config::load_project_config(config_path));

    auth_config_ = TRY(config::load_auth_config(vexmoor_dir() / "auth.yaml"));
    return {};
}

}  // namespace vexmoor::app
