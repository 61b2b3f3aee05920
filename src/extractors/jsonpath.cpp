#include "extractors/jsonpath.hpp"

#include <fmt/format.h>

#include "extractors/jsonpath_evaluator.hpp"
#include "extractors/jsonpath_parser.hpp"

namespace vexmoor::extractors {

Result<platform::Json> extract_value(const platform::Json& value, std::string_view path) {
    const auto query = jsonpath::parse_query(path);
    if (!query)
        return error::fail(VexMoorError::jsonpath(
            std::string(path), fmt::format("Failed to parse JSONPath: {}", query.error())));
    const auto selected = jsonpath::select_nodes(*query, value);
    if (!selected)
        return error::fail(VexMoorError::jsonpath(
            std::string(path), fmt::format("Failed to parse JSONPath: {}", selected.error())));
    const jsonpath::NodeList& nodes = *selected;
    if (nodes.empty())
        return error::fail(VexMoorError::jsonpath(std::string(path), "No values matched the expression"));
    if (nodes.size() == 1) return *nodes.front();
    platform::Json matches = platform::Json::array();
    for (const platform::Json* node : nodes) matches.push_back(*node);
    return matches;
}

Result<std::string> extract_string(const platform::Json& value, std::string_view path) {
    auto extracted = TRY(extract_value(value, path));
    const platform::Json& shown =
        extracted.is_array() && extracted.size() == 1 ? extracted.front() : extracted;
    if (shown.is_string()) return shown.get<std::string>();
    return platform::json_text(shown);
}

}  // namespace vexmoor::extractors
