#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/expected.hpp"
#include "extractors/jsonpath_ast.hpp"

namespace vexmoor::extractors::jsonpath {

// Filters, parentheses and function calls may nest this deep; anything
// deeper is refused so that a hostile query cannot exhaust the stack.
inline constexpr std::size_t max_query_nesting = 64;

// Compiles a query text into its tree. The error text says where (a byte
// offset into the text) and why: "at position 3: expected ...".
error::expected<Query, std::string> parse_query(std::string_view text);

}  // namespace vexmoor::extractors::jsonpath
