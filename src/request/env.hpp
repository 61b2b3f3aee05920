#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vexmoor::request {

// The only input of every template: name to text.
using Variables = std::map<std::string, std::string>;

// `.env` in the project directory, overlaid by the process environment.
// Never fails: an unreadable `.env` is ignored.
Variables get_environment_variables(const std::filesystem::path& project_dir);

}  // namespace vexmoor::request
