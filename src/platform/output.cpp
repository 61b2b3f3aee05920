/*
 * Thin wrappers that write a whole string to standard output or standard error through write_all;
 * only write_stderr drops the result.
 */
#include "platform/output.hpp"

#include <unistd.h>

#include "platform/file.hpp"

namespace vexmoor::platform {

Result<void> write_stdout(std::string_view text) { return write_all(STDOUT_FILENO, text); }

void write_stderr(std::string_view text) { static_cast<void>(write_all(STDERR_FILENO, text)); }

Result<void> write_stderr_checked(std::string_view text) { return write_all(STDERR_FILENO, text); }

}  // namespace vexmoor::platform
