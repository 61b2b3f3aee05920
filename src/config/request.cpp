#include "config/request.hpp"

namespace vexmoor::config {

Result<RequestConfig> parse_request_config(std::string_view) {
    return error::fail(VexMoorError::yaml("reader not built yet"));
}

}  // namespace vexmoor::config
