#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "config/auth.hpp"
#include "config/project.hpp"
#include "config/request.hpp"
#include "error/error.hpp"

namespace vexmoor::config {

// An Io failure names the file or directory it concerns.

// None when the file does not exist.
Result<std::optional<AuthConfig>> load_auth_config(const std::filesystem::path& path);
Result<ProjectConfig> load_project_config(const std::filesystem::path& path);
Result<RequestConfig> load_request_config(const std::filesystem::path& path);
// Every `yaml`/`yml` entry directly in the directory, stable-sorted by name.
Result<std::vector<RequestConfig>> load_request_configs(const std::filesystem::path& dir);

}  // namespace vexmoor::config
