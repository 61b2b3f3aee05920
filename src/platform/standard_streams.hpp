#pragma once

namespace vexmoor::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first thing at start-up: a closed standard descriptor would otherwise be
// handed to the next file or socket opened, and what is meant for standard
// output or the log would be written there (into an HTTP connection, say).
void open_closed_standard_streams();

}  // namespace vexmoor::platform
