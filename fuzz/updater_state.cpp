// The updater's state file. What it reads must write out as text that reads
// back to the same text.
#include "fuzz_input.hpp"
#include "updater/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vexmoor::updater::parse_state_text;
    using vexmoor::updater::state_file_text;
    const auto state = parse_state_text(vexmoor::fuzz::text_of(data, size));
    if (!state) return 0;
    const std::string text = state_file_text(*state);
    const auto again = parse_state_text(text);
    if (!again) vexmoor::fuzz::broken("the state file as written does not read back");
    if (state_file_text(*again) != text) vexmoor::fuzz::broken("the state file changed on its way back");
    return 0;
}
