// The authentication record (.vexmoor/auth.yaml), and the header built from it.
#include "config/auth.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto auth = vexmoor::config::parse_auth_config(vexmoor::fuzz::text_of(data, size));
    if (auth) (void)auth->get_header_value("token");
    return 0;
}
