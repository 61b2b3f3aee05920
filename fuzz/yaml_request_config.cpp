// A request record (.vexmoor/requests/*.yaml); the JSON values it holds must
// write out as text.
#include "config/request.hpp"
#include "fuzz_input.hpp"
#include "platform/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = vexmoor::config::parse_request_config(vexmoor::fuzz::text_of(data, size));
    if (!request) return 0;
    if (request->body) (void)vexmoor::platform::json_text(*request->body);
    for (const auto& rule : request->validate.body)
        if (rule.value) (void)vexmoor::platform::json_text(*rule.value);
    return 0;
}
