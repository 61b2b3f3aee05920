#include "platform/terminal.hpp"

#include <cstdlib>

#include <unistd.h>

namespace vexmoor::platform {

bool is_terminal(Stream stream) {
    return ::isatty(stream == Stream::Stdout ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace vexmoor::platform
