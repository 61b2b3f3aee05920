#include "app/state.hpp"

namespace vexmoor::app {

Result<void> App::init(const std::optional<std::string>&, const std::optional<std::string>&) {
    return error::fail(VexMoorError::config("init is not built yet"));
}

}  // namespace vexmoor::app
