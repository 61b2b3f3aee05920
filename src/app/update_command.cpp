#include "app/state.hpp"

namespace vexmoor::app {

// The updater is not part of the tool yet; this is where `run` and `auth`
// will let it check for a new release.
void App::maybe_auto_update() {}

Result<void> App::update(UpdateAction) {
    return error::fail(VexMoorError::config("the update command is not available in this build"));
}

}  // namespace vexmoor::app
