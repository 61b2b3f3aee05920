#include "cli/cli.hpp"

namespace vexmoor::cli {

std::variant<Cli, ParseExit> parse(int, const char* const*) { return ParseExit{2}; }

}  // namespace vexmoor::cli
