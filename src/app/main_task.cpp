#include "app/main_task.hpp"

#include "platform/output.hpp"

namespace vexmoor::app {

int run_main(int, const char* const*) {
    platform::write_stderr("not yet built\n");
    return 1;
}

}  // namespace vexmoor::app
