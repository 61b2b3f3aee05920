/*
 * As defined here, App::load_config always returns the project-not-initialized error.
 */
#include "app/state.hpp"

namespace vexmoor::app {

Result<void> App::load_config() { return error::fail(VexMoorError::project_not_initialized()); }

}  // namespace vexmoor::app
