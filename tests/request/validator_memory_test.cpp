#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "request/validator.hpp"
#include "support/large_bodies.hpp"
#include "support/test_allocator.hpp"

namespace vexmoor::request {
namespace {

using config::BodyValidationRule;
using config::ValidationOperator;
using platform::Json;

using enum ValidationOperator;

// Every match of `$..data` holds the next one, 120 deep around one array of
// about a megabyte: a copy of them would be 120 bodies. Checking every kind
// of rule on them takes a fraction of the parsed body.
TEST(ValidatorMemoryTest, RulesOnNestedMatchesTakeNoCopies) {
    auto [body, body_heap] = testing::heap_held_by(
        [] { return *platform::parse_json(testing::nested_data_body(120, 1'000'000)); });
    config::RequestConfig request;
    request.name = "r";
    request.endpoint = "/";
    for (const auto op : {Exists, NotExists, Equals, NotEquals, Contains, GreaterThan, Matches})
        request.validate.body.push_back(
            BodyValidationRule{"$..data", op, op == Matches ? Json("^0") : Json(1)});
    const http::HttpResponse response{200, std::move(body), 10};

    std::optional<Result<void>> outcome;
    const std::size_t heap = testing::peak_heap_growth([&] { outcome = validate(response, request); });
    EXPECT_LT(heap, body_heap / 2);
    ASSERT_FALSE(outcome->has_value());
    // Not printed on failure: without the bound it holds the 120 matches.
    EXPECT_NE(outcome->error().detail().find("Value at '$..data' cannot be compared"), std::string::npos);
}

}  // namespace
}  // namespace vexmoor::request
