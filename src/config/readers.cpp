#include "config/readers.hpp"

namespace vexmoor::config {

Result<std::optional<AuthConfig>> load_auth_config(const std::filesystem::path&) {
    return error::fail(VexMoorError::config("not built yet"));
}
Result<ProjectConfig> load_project_config(const std::filesystem::path&) {
    return error::fail(VexMoorError::config("not built yet"));
}
Result<RequestConfig> load_request_config(const std::filesystem::path&) {
    return error::fail(VexMoorError::config("not built yet"));
}
Result<std::vector<RequestConfig>> load_request_configs(const std::filesystem::path&) {
    return error::fail(VexMoorError::config("not built yet"));
}

}  // namespace vexmoor::config
