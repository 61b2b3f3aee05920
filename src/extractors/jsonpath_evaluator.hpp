#pragma once

#include <vector>

#include "extractors/jsonpath_ast.hpp"
#include "platform/json.hpp"

namespace vexmoor::extractors::jsonpath {

// The selected nodes, in node-list order, pointing into the queried document.
using NodeList = std::vector<const platform::Json*>;

// Runs a compiled query against `root`. Walks keep their own stacks, so the
// document's depth never reaches the call stack.
NodeList select_nodes(const Query& query, const platform::Json& root);

}  // namespace vexmoor::extractors::jsonpath
