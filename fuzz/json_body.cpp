// The reader of response bodies. What it accepts must write out as text that
// reads back as the same value and the same text.
#include "fuzz_input.hpp"
#include "platform/json.hpp"

using vexmoor::fuzz::broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = vexmoor::platform::parse_json(vexmoor::fuzz::text_of(data, size));
    if (!value) return 0;
    const std::string text = vexmoor::platform::json_text(*value);
    if (!vexmoor::platform::json_equal(*value, *value)) broken("a value differs from itself");
    const auto again = vexmoor::platform::parse_json(text);
    if (!again) broken("json_text wrote unreadable text");
    if (!vexmoor::platform::json_equal(*value, *again)) broken("the round trip changed the value");
    if (vexmoor::platform::json_text(*again) != text) broken("the round trip changed the text");
    return 0;
}
