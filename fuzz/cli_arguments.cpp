// The command line, one argument a line after the program name. A usage error
// always says why.
#include <string>
#include <variant>
#include <vector>

#include "cli/cli.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vexmoor::fuzz::text_of(data, size);
    std::vector<std::string> args{"vexmoor"};
    for (std::size_t start = 0; start <= input.size();) {
        const auto end = std::min(input.find('\n', start), input.size());
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    const auto parsed = vexmoor::cli::parse_args(args);
    if (const auto* exit = std::get_if<vexmoor::cli::ParseExit>(&parsed))
        if (exit->status != 0 && exit->err.empty()) vexmoor::fuzz::broken("a usage error without a message");
    return 0;
}
