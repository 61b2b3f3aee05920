#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexmoor::cli {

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
// version, usage error) with everything already printed.
struct ParseExit {
    int status;
};

std::variant<Cli, ParseExit> parse(int argc, const char* const* argv);

}  // namespace vexmoor::cli
