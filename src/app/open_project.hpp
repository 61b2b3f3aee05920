#pragma once

#include <functional>

#include "app/app.hpp"
#include "config/project.hpp"
#include "error/error.hpp"

namespace vexmoor::app {

// The opening of the commands that talk to the project's API (`run`, `auth`):
// the project loaded into `app`, then the automatic update check, then a
// project without config.yaml refused. The check comes before that refusal,
// so it runs in any directory that has `.vexmoor`.
Result<std::reference_wrapper<const config::ProjectConfig>> open_project(App& app);

}  // namespace vexmoor::app
