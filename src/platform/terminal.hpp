#pragma once

namespace vexmoor::platform {

enum class Stream { Stdout, Stderr };

// Whether the stream is attached to a terminal.
bool is_terminal(Stream stream);

// Whether both streams are attached to one and the same terminal.
bool same_terminal(Stream first, Stream second);

}  // namespace vexmoor::platform
