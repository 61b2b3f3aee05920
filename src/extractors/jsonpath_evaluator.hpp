#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "error/expected.hpp"
#include "extractors/jsonpath_ast.hpp"
#include "platform/json.hpp"

namespace vexmoor::extractors::jsonpath {

// The selected nodes, in node-list order, pointing into the queried document.
using NodeList = std::vector<const platform::Json*>;

// Work units one evaluation may spend: enough to walk documents of many
// millions of nodes, and a few seconds at most.
inline constexpr std::size_t max_evaluation_steps = 20'000'000;

// Runs a compiled query against `root`. Walks keep their own stacks, so the
// document's depth never reaches the call stack. Fails only when the query
// costs more than `max_steps` on this document.
error::expected<NodeList, std::string> select_nodes(const Query& query, const platform::Json& root,
                                                    std::size_t max_steps = max_evaluation_steps);

}  // namespace vexmoor::extractors::jsonpath
