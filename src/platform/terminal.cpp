/*
 * Answers terminal questions for standard output and standard error by descriptor: isatty for one
 * stream, and for two, equal device numbers from fstat once both are terminals.
 */
#include "platform/terminal.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace vexmoor::platform {

namespace {

int descriptor(Stream stream) { return stream == Stream::Stdout ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool is_terminal(Stream stream) { return ::isatty(descriptor(stream)) == 1; }

bool same_terminal(Stream first, Stream second) {
    struct stat one {};
    struct stat other {};
    return is_terminal(first) && is_terminal(second) && ::fstat(descriptor(first), &one) == 0 &&
           ::fstat(descriptor(second), &other) == 0 && one.st_rdev == other.st_rdev;
}

}  // namespace vexmoor::platform
