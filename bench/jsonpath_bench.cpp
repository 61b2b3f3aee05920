/*
 * Measures the JSONPath parser and evaluator with Google Benchmark over three queries: a wildcard
 * path, a descendant search and a filter with two conditions. Parsing is timed alone for each
 * query, and evaluation runs each query against generated catalogues of 4096, 16384 and 65536
 * items. The document and the parsed query are built before the timed loop, so only select_nodes
 * is measured, and the label reports the match count.
 */
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "extractors/jsonpath_evaluator.hpp"
#include "extractors/jsonpath_parser.hpp"
#include "platform/json.hpp"

namespace {

using vexmoor::extractors::jsonpath::parse_query;
using vexmoor::extractors::jsonpath::select_nodes;
using vexmoor::platform::Json;

constexpr const char* queries[] = {
    "$.items[*].id",
    "$..id",
    "$.items[?@.price < 10 && @.tags[0] == 'a'].name",
};

// About 64 bytes of JSON text per item: 16 384 items make roughly 1 MB.
Json catalogue(std::int64_t items) {
    std::string text = "{\"items\":[";
    for (std::int64_t i = 0; i < items; ++i) {
        if (i > 0) text += ',';
        // The doubled braces are fmt escapes for literal braces; item 3 gets price 3.5 and tags
        // ["a","x"], because every third item is tagged 'a'.
        text += fmt::format(R"({{"id":{},"name":"item-{}","price":{}.5,"tags":["{}","x"]}})", i, i, i % 20,
                            i % 3 == 0 ? 'a' : 'b');
    }
    text += "]}";
    return Json::parse(text);
}

void BM_Parse(benchmark::State& state) {
    const char* query = queries[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(parse_query(query));
    state.SetLabel(query);
}
BENCHMARK(BM_Parse)->DenseRange(0, 2);

void BM_Evaluate(benchmark::State& state) {
    const char* query = queries[state.range(0)];
    const auto items = state.range(1);
    const Json document = catalogue(items);
    const auto compiled = parse_query(query);
    std::size_t matched = 0;
    for (auto _ : state) {
        // The result is dereferenced without a check, which assumes every query in the table
        // parses and evaluates.
        const auto nodes = select_nodes(*compiled, document);
        matched = nodes->size();
        benchmark::DoNotOptimize(nodes->data());
    }
    state.SetComplexityN(items);
    state.SetLabel(fmt::format("{} ({} matches)", query, matched));
}
BENCHMARK(BM_Evaluate)->ArgsProduct({{0, 1, 2}, {4096, 16384, 65536}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
