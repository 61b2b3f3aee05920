#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/version.hpp"

namespace vexmoor::cli {

using platform::PROGRAM_VERSION;

namespace command {
struct Init {
    std::optional<std::string> name;
    std::optional<std::string> url;
};
struct Run {
    std::vector<std::string> files;
    bool skip_auth = false;
    bool parallel = false;
};
struct Auth {
    bool token_only = false;
};
struct Validate {};
struct Update {
    bool check = false;
};
}  // namespace command

using Commands = std::variant<command::Init, command::Run, command::Auth, command::Validate, command::Update>;

struct Cli {
    Commands command;
    bool verbose = false;
    std::optional<std::string> dir;
};

// What parsing decided: a command to run, or an exit right away (help,
// version, usage error). `out` and `err` hold what goes to standard output
// and standard error before that exit.
struct ParseExit {
    int status;
    std::string out;
    std::string err;
};

// Parses the argument list (program name first) without printing anything.
std::variant<Cli, ParseExit> parse_args(const std::vector<std::string>& args);

// Parses the process arguments; for an exit, prints its texts first.
std::variant<Cli, ParseExit> parse(int argc, const char* const* argv);

}  // namespace vexmoor::cli
