#include "platform/terminal.hpp"

#include <unistd.h>

namespace vexmoor::platform {

bool is_terminal(Stream stream) {
    return ::isatty(stream == Stream::Stdout ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace vexmoor::platform
