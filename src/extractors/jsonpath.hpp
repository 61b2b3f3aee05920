#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "extractors/jsonpath_evaluator.hpp"
#include "platform/json.hpp"

namespace vexmoor::extractors {

using jsonpath::NodeList;

// Several matches may overlap (a node and its descendants) or repeat, so a
// copy of them can dwarf the document. The copy of several matches, and their
// text, may be as large as the whole document, or as this on a smaller one:
// extracting disjoint parts of a body is never refused, and a copy never
// takes much more than the parsed body again.
inline constexpr std::size_t match_size_allowance = 1024uz * 1024;

// The nodes `path` selects in `document`, in node-list order, pointing into it:
// nothing is copied. Fails as extract_value does, also when nothing matches.
Result<NodeList> select_matches(const platform::Json& document, std::string_view path);

// Whether the matches, taken as one value the way extract_value takes them,
// equal `expected` by platform::json_equal; nothing is copied.
bool matches_equal(const NodeList& matches, const platform::Json& expected);

// The compact JSON text of the matches taken as one value; several matches
// are refused beyond the size extract_value allows them.
Result<std::string> matches_text(const platform::Json& document, const NodeList& matches,
                                 std::string_view path);

// Whether `error` is the refusal of matches too large to copy.
bool is_size_refusal(const VexMoorError& error);

// One match as itself, several as an array; errors are the JsonPath case
// carrying `path` exactly as given.
Result<platform::Json> extract_value(const platform::Json& value, std::string_view path);

// As extract_value, then as text: a one-element array unwrapped one level,
// strings bare, everything else as its compact JSON text.
Result<std::string> extract_string(const platform::Json& value, std::string_view path);

}  // namespace vexmoor::extractors
