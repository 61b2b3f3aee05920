#pragma once

namespace vexmoor::platform {

enum class Stream { Stdout, Stderr };

// Whether the stream is attached to a terminal.
bool is_terminal(Stream stream);

}  // namespace vexmoor::platform
