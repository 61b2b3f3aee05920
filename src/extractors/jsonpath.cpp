#include "extractors/jsonpath.hpp"

namespace vexmoor::extractors {

Result<platform::Json> extract_value(const platform::Json&, std::string_view path) {
    return error::fail(VexMoorError::jsonpath(std::string(path), "Failed to parse JSONPath: not built yet"));
}

Result<std::string> extract_string(const platform::Json& value, std::string_view path) {
    auto extracted = TRY(extract_value(value, path));
    return platform::json_text(extracted);
}

}  // namespace vexmoor::extractors
