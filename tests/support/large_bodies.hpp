#pragma once

#include <cstddef>
#include <string>

// JSON texts of response bodies large enough to show how an operation's cost
// grows with the body.
namespace vexmoor::testing {

// `depth` objects, each holding the next under "data", around one array of
// integers; the whole text is about `bytes` long.
std::string nested_data_body(std::size_t depth, std::size_t bytes);

// An array of records, each a chain of `depth` objects holding the next
// under "child"; the whole text is about `bytes` long.
std::string record_tree_body(std::size_t depth, std::size_t bytes);

}  // namespace vexmoor::testing
