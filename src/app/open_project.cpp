/*
 * The returned reference points into the App, so it is valid only while that App lives and keeps
 * that configuration.
 */
#include "app/open_project.hpp"

#include "app/automatic_update.hpp"

namespace vexmoor::app {

Result<std::reference_wrapper<const config::ProjectConfig>> open_project(App& app) {
    TRY(app.load_config());
    maybe_auto_update();
    if (!app.project_config) return error::fail(VexMoorError::project_not_initialized());
    return std::cref(*app.project_config);
}

}  // namespace vexmoor::app
