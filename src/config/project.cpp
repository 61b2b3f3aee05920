#include "config/project.hpp"

namespace vexmoor::config {

Result<ProjectConfig> parse_project_config(std::string_view) {
    return error::fail(VexMoorError::yaml("reader not built yet"));
}

}  // namespace vexmoor::config
