#pragma once

#include <optional>
#include <string>

namespace vexmoor::platform {

// The value of an environment variable, nullopt when unset.
std::optional<std::string> env_var(const char* name);

}  // namespace vexmoor::platform
