#pragma once

#include <optional>
#include <string>

namespace vexmoor::platform {

enum class Stream { Stdout, Stderr };

// Whether the stream is attached to a terminal.
bool is_terminal(Stream stream);

// The value of an environment variable, nullopt when unset.
std::optional<std::string> env_var(const char* name);

}  // namespace vexmoor::platform
