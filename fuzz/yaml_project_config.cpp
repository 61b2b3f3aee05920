// The project configuration record (.vexmoor/config.yaml).
#include "config/project.hpp"
#include "fuzz_input.hpp"

// Only crashes and sanitizer reports count here: the parsed record, or its failure, is thrown
// away.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vexmoor::config::parse_project_config(vexmoor::fuzz::text_of(data, size));
    return 0;
}
