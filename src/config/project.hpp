#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::config {

// The whole of `.vexmoor/config.yaml`.
struct ProjectConfig {
    std::string name;
    std::string base_url;
    std::uint64_t timeout = 30;  // seconds
    std::map<std::string, std::string> variables;
};

// Reads one YAML document into a ProjectConfig; the error is the reader's
// message (location path, message, position), to be wrapped as `Yaml`.
Result<ProjectConfig> parse_project_config(std::string_view text);

}  // namespace vexmoor::config
