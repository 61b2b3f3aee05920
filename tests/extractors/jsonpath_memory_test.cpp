#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "extractors/jsonpath.hpp"
#include "support/large_bodies.hpp"
#include "support/test_allocator.hpp"

namespace vexmoor::extractors {
namespace {

using platform::Json;
using testing::peak_heap_growth;

struct PathCase {
    const char* label;
    std::string body;
    const char* path;
};

// Every match of these paths holds the next one, so a copy of each is
// about the body times the number of matches. Taking them costs a fraction
// of the parsed body, whatever its size, and the copy is refused.
TEST(JsonPathMemoryTest, OverlappingMatchesAreNeitherCopiedNorWritten) {
    const PathCase cases[] = {
        {"data nested 120 deep around an array", testing::nested_data_body(120, 1'000'000), "$..data"},
        {"every node of a record tree beside a count of all nodes", testing::record_tree_body(12, 2'000'000),
         "$..[?count($..*) > 1]"},
    };
    for (const auto& c : cases) {
        const auto parsed = testing::heap_held_by([&] { return *platform::parse_json(c.body); });
        const Json& document = parsed.first;
        const std::size_t body_heap = parsed.second;
        std::optional<Result<Json>> value;
        std::optional<Result<std::string>> text;
        const std::size_t value_heap = peak_heap_growth([&] { value = extract_value(document, c.path); });
        const std::size_t text_heap = peak_heap_growth([&] { text = extract_string(document, c.path); });
        EXPECT_LT(value_heap, body_heap / 2) << c.label;
        EXPECT_LT(text_heap, body_heap / 2) << c.label;
        ASSERT_FALSE(value->has_value()) << c.label;
        EXPECT_TRUE(is_size_refusal(value->error())) << c.label << ": " << value->error().message();
        ASSERT_FALSE(text->has_value()) << c.label;
        EXPECT_TRUE(is_size_refusal(text->error())) << c.label << ": " << text->error().message();
    }
}

}  // namespace
}  // namespace vexmoor::extractors
