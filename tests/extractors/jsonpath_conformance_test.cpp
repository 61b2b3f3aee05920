/*
 * Runs every case of a JSONPath compliance suite, stored as JSON, through parse_query and
 * select_nodes, and counts the passes. The suite file comes from VEXMOOR_JSONPATH_CTS or from a
 * default path under the source tree; the test is skipped when the file cannot be opened. Failures
 * are collected and reported together at the end, so one failing case does not hide the others.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extractors/jsonpath_evaluator.hpp"
#include "extractors/jsonpath_parser.hpp"

namespace vexmoor::extractors::jsonpath {
namespace {

using platform::Json;

std::filesystem::path suite_path() {
    if (const char* overridden = std::getenv("VEXMOOR_JSONPATH_CTS")) return overridden;
    return VEXMOOR_SOURCE_DIR "/../shared/conformance/jsonpath-cts.json";
}

// Copies the selected nodes into a JSON array, so they compare by value with the suite's expected
// result.
Json as_array(const NodeList& nodes) {
    Json values = Json::array();
    for (const Json* node : nodes) values.push_back(*node);
    return values;
}

// Returns an empty text when the case passes, otherwise what went wrong.
std::string run_case(const Json& test) {
    // Parsing comes first, because an invalid case passes exactly when parsing fails.
    const auto query = parse_query(test.at("selector").get<std::string>());
    if (test.value("invalid_selector", false)) return query ? "accepted an invalid query" : "";
    if (!query) return "rejected: " + query.error();
    const auto selected = select_nodes(*query, test.at("document"));
    if (!selected) return "evaluation failed: " + selected.error();
    const Json actual = as_array(*selected);
    // A case has either one result or a list of acceptable results, and matching any one of them
    // is a pass.
    if (test.contains("result")) return actual == test.at("result") ? "" : "got " + actual.dump();
    for (const auto& alternative : test.at("results"))
        if (actual == alternative) return "";
    return "got " + actual.dump();
}

TEST(JsonPathConformanceTest, EveryCaseOfTheComplianceSuite) {
    const auto path = suite_path();
    std::ifstream file(path);
    if (!file)
        GTEST_SKIP() << "compliance suite not found at " << path << " (set VEXMOOR_JSONPATH_CTS to its path)";
    const Json suite = Json::parse(file);

    std::size_t passed = 0;
    std::vector<std::string> failures;
    for (const auto& test : suite.at("tests")) {
        const std::string problem = run_case(test);
        if (problem.empty())
            ++passed;
        else
            failures.push_back(test.at("name").get<std::string>() + " [" +
                               test.at("selector").get<std::string>() + "]: " + problem);
    }
    for (const auto& failure : failures) ADD_FAILURE() << failure;
    // A summary line printed next to the gtest output.
    std::cout << "[ CTS ] " << passed << " of " << suite.at("tests").size() << " cases pass\n";
}

}  // namespace
}  // namespace vexmoor::extractors::jsonpath
