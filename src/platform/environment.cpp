#include "platform/environment.hpp"

#include <cstdlib>

#include <unistd.h>

// glibc declares it in <unistd.h> (g++ and clang++ define _GNU_SOURCE);
// elsewhere POSIX leaves the declaration to the program.
#if !defined(__GLIBC__)
extern char** environ;
#endif

namespace vexmoor::platform {

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

char** environment_block() { return environ; }

}  // namespace vexmoor::platform
