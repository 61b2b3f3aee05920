#pragma once

namespace vexmoor::app {

// The whole life of one command: parse, set up logging, dispatch, report.
// Returns the process exit status.
int run_main(int argc, const char* const* argv);

}  // namespace vexmoor::app
