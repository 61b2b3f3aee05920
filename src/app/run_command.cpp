#include "app/state.hpp"
#include "runner/chain.hpp"

namespace vexmoor::app {

Result<void> App::run(const std::vector<std::string>&, bool, bool) {
    return error::fail(VexMoorError::config("run is not built yet"));
}

Result<void> App::authenticate_runner_if_needed(runner::TestRunner&, bool) { return {}; }
Result<void> App::execute_runner_with_progress(runner::TestRunner&, bool) { return {}; }

}  // namespace vexmoor::app
