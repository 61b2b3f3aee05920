#include "app/state.hpp"

namespace vexmoor::app {

Result<void> App::auth(bool) { return error::fail(VexMoorError::config("auth is not built yet")); }

Result<void> App::auth_with_output(RequestExecutor&, const config::AuthConfig&, const Variables&) { return {}; }

}  // namespace vexmoor::app
