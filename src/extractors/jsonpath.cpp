/*
 * Wraps the JSONPath parser and evaluator into the extraction calls used elsewhere. select_matches
 * parses and runs a query into a list of pointers into the document, and the other functions turn
 * that list into a comparison, JSON text, a copied value or a string. A single match is taken as
 * itself and several as an array, the same way in every function. Before several matches are
 * turned into text or copied, check_size measures them against the allowance or the document's
 * size. The refusal it produces carries a fixed prefix that is_size_refusal recognises.
 */
#include "extractors/jsonpath.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "extractors/jsonpath_parser.hpp"

namespace vexmoor::extractors {

namespace {

using platform::Json;

// Shared by check_size and is_size_refusal, so the refusal message and its detection stay in step.
constexpr std::string_view size_refusal_start = "Matched values too large: ";

// Parse errors and evaluation failures (an exhausted step budget) both reach the caller through
// this same wrapping.
VexMoorError parse_failure(std::string_view path, const std::string& engine_text) {
    return VexMoorError::jsonpath(std::string(path),
                                  fmt::format("Failed to parse JSONPath: {}", engine_text));
}

// The length of the JSON array of several matches, counted no further than
// just past `stop_after`.
std::size_t array_text_size(const NodeList& matches, std::size_t stop_after) {
    // The brackets and the commas between elements.
    std::size_t size = matches.size() + 1;
    // The count starts at n+1 for n matches: n-1 commas plus two brackets, so 3 matches start at
    // 4. The check before each subtraction keeps stop_after - size from wrapping below zero.
    // Callers only compare the result against stop_after.
    for (const Json* match : matches) {
        if (size > stop_after) break;
        size += platform::json_text_size(*match, stop_after - size);
    }
    return size;
}

// One match is part of the document and never larger than it; several are
// measured, and the document only when they pass the fixed allowance.
Result<void> check_size(const Json& document, const NodeList& matches, std::string_view path) {
    // The first pass is capped at the allowance, so small results never pay for measuring the
    // document. For example, 3 MiB of matches in a 10 MiB document fail this test, the limit
    // becomes 10 MiB, and the second pass accepts them; 12 MiB of matches would be refused.
    if (matches.size() <= 1 || array_text_size(matches, match_size_allowance) <= match_size_allowance)
        return {};
    const std::size_t limit = std::max(match_size_allowance, platform::json_text_size(document));
    if (array_text_size(matches, limit) <= limit) return {};
    return error::fail(VexMoorError::jsonpath(
        std::string(path),
        fmt::format(
            "{}more than {} bytes of JSON text, the larger of {} MiB and the size of the whole document",
            size_refusal_start, limit, match_size_allowance / (1024uz * 1024))));
}

}  // namespace

// The query is parsed anew on each call. An empty node list is an error here, so callers may take
// front() of a successful result.
Result<NodeList> select_matches(const Json& document, std::string_view path) {
    const auto query = jsonpath::parse_query(path);
    if (!query) return error::fail(parse_failure(path, query.error()));
    auto selected = jsonpath::select_nodes(*query, document);
    if (!selected) return error::fail(parse_failure(path, selected.error()));
    if (selected->empty())
        return error::fail(VexMoorError::jsonpath(std::string(path), "No values matched the expression"));
    return std::move(*selected);
}

bool matches_equal(const NodeList& matches, const Json& expected) {
    // A single match is compared as itself, so a lone match [1,2] and the two matches 1 and 2 both
    // equal the expected [1,2].
    if (matches.size() == 1) return platform::json_equal(*matches.front(), expected);
    if (!expected.is_array() || expected.size() != matches.size()) return false;
    return std::equal(
        matches.begin(), matches.end(), expected.begin(),
        [](const Json* match, const Json& element) { return platform::json_equal(*match, element); });
}

Result<std::string> matches_text(const Json& document, const NodeList& matches, std::string_view path) {
    // The size check comes before any text is built, so an oversized result never allocates its
    // string.
    TRY(check_size(document, matches, path));
    if (matches.size() == 1) return platform::json_text(*matches.front());
    std::string text = "[";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (i > 0) text.push_back(',');
        platform::append_json_text(text, *matches[i]);
    }
    text.push_back(']');
    return text;
}

bool is_size_refusal(const VexMoorError& error) {
    return error.kind() == ErrorKind::JsonPath && error.jsonpath_message().starts_with(size_refusal_start);
}

Result<Json> extract_value(const Json& value, std::string_view path) {
    const NodeList matches = TRY(select_matches(value, path));
    TRY(check_size(value, matches, path));
    // check_size always passes a single match, which is copied whole.
    if (matches.size() == 1) return *matches.front();
    Json copy = Json::array();
    auto& elements = copy.get_ref<Json::array_t&>();
    elements.reserve(matches.size());
    for (const Json* match : matches) elements.push_back(*match);
    return copy;
}

Result<std::string> extract_string(const Json& value, std::string_view path) {
    const NodeList matches = TRY(select_matches(value, path));
    // Several matches yield their array text with strings quoted, e.g. the matches "a" and 1 give
    // ["a",1]; only a single match can come out bare.
    if (matches.size() > 1) return matches_text(value, matches, path);
    const Json& match = *matches.front();
    // Only one level is unwrapped: ["x"] gives x, [5] gives 5, and [["x"]] gives ["x"].
    const Json& shown = match.is_array() && match.size() == 1 ? match.front() : match;
    if (shown.is_string()) return shown.get<std::string>();
    return platform::json_text(shown);
}

}  // namespace vexmoor::extractors
