/*
 * Environment lookup that gives an empty variable set whatever the directory.
 */
#include "app/env.hpp"

namespace vexmoor::app {

Variables get_environment_variables(const std::filesystem::path&) { return {}; }

}  // namespace vexmoor::app
