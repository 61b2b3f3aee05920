#pragma once

#include <optional>
#include <string>

namespace vexmoor::platform {

// The value of an environment variable, nullopt when unset.
std::optional<std::string> env_var(const char* name);

// The process's environment as the C library keeps it: "NAME=value" strings
// ending in a null pointer, the form posix_spawn and exec take.
char** environment_block();

}  // namespace vexmoor::platform
