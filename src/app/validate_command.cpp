#include "app/state.hpp"

namespace vexmoor::app {

Result<void> App::validate() { return error::fail(VexMoorError::config("validate is not built yet")); }

}  // namespace vexmoor::app
