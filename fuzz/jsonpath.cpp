// A JSONPath query, then NUL, then the JSON document it runs on. The public
// entry points run on a small fixed document with their own work budget; the
// fuzzed document gets a smaller budget, so that a query spending all of it
// stays quick under the sanitizers while unbounded work still times out.
#include <string>

#include "extractors/jsonpath.hpp"
#include "extractors/jsonpath_evaluator.hpp"
#include "extractors/jsonpath_parser.hpp"
#include "fuzz_input.hpp"
#include "platform/json.hpp"

namespace {

using vexmoor::platform::Json;

constexpr std::size_t fuzz_budget = 1'000'000;

const Json& fixed_document() {
    static const Json document =
        Json::parse(R"({"a":[1,2.5,-3,"x",null,true,{"b":"\u00e9"}],"b":{"c":{"d":[[],{}]}},"":0})");
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace jsonpath = vexmoor::extractors::jsonpath;
    const auto [query_text, document_text] = vexmoor::fuzz::split_at_nul(vexmoor::fuzz::text_of(data, size));
    if (const auto value = vexmoor::extractors::extract_value(fixed_document(), query_text))
        (void)vexmoor::platform::json_text(*value);
    (void)vexmoor::extractors::extract_string(fixed_document(), query_text);
    const auto query = jsonpath::parse_query(query_text);
    if (!query) return 0;
    const auto document = vexmoor::platform::parse_json(document_text);
    if (!document) return 0;
    if (const auto nodes = jsonpath::select_nodes(*query, *document, fuzz_budget))
        for (const Json* node : *nodes) (void)vexmoor::platform::json_text(*node);
    return 0;
}
