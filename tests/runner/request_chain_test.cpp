/*
 * Checks the two orders RequestChain derives from requests and the names of their dependencies.
 * get_execution_order_indices lists every request once, placing dependencies first where it can.
 * get_execution_layers groups into layers only the requests whose dependencies can all run. Each
 * parameter row states both results, and both are asked for twice to show that the chain keeps no
 * state between calls. A last test orders a chain 100 000 levels deep in full.
 */
#include "runner/request_chain.hpp"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/request_stubs.hpp"

namespace vexmoor::runner {
namespace {

using Indices = std::vector<std::size_t>;
using Layers = std::vector<Indices>;

using Stub = testing::RequestStub;
using testing::requests_of;

// Expected results for one set of requests: order is the flat index list, and layers holds the
// index groups that may run together, each in index order.
struct OrderCase {
    const char* label;
    std::vector<Stub> requests;
    Indices order;
    Layers layers;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class ChainOrders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ChainOrders, GivesBothOrders) {
    const auto& param = GetParam();
    const RequestChain chain(requests_of(param.requests));
    // The flat order lists dependencies before the requests that need them.
    EXPECT_EQ(chain.get_execution_order_indices(), param.order);
    EXPECT_EQ(chain.get_execution_layers(), param.layers);
    // Neither order keeps state between calls.
    EXPECT_EQ(chain.get_execution_order_indices(), param.order);
    EXPECT_EQ(chain.get_execution_layers(), param.layers);
}

// Each stub reads as {name, dependencies}. A name that no request has is ignored, a name shared by
// two requests refers to the last of them, and names match byte for byte. A cycle, including a
// request that names itself, still appears in the flat order but in no layer, and neither does
// anything that depends on it. A layer is one past the deepest dependency: in
// layer_follows_deepest_dependency root is layer 0, mid 1 and top 2, although top also names root
// directly.
INSTANTIATE_TEST_SUITE_P(
    Chain, ChainOrders,
    ::testing::Values(
        OrderCase{"empty", {}, {}, {}},
        OrderCase{"independent", {{"a", {}}, {"b", {}}, {"c", {}}}, {0, 1, 2}, {{0, 1, 2}}},
        OrderCase{
            "dependency_pulled_forward", {{"a", {"c"}}, {"b", {}}, {"c", {"b"}}}, {1, 2, 0}, {{1}, {2}, {0}}},
        OrderCase{"unknown_name_ignored", {{"a", {"nowhere"}}, {"b", {"a"}}}, {0, 1}, {{0}, {1}}},
        OrderCase{"shared_name_refers_to_last",
                  {{"dup", {}}, {"user", {"dup"}}, {"dup", {}}},
                  {0, 2, 1},
                  {{0, 2}, {1}}},
        OrderCase{"two_cycle", {{"a", {"b"}}, {"b", {"a"}}}, {1, 0}, {}},
        OrderCase{"two_cycle_beside_free", {{"a", {"b"}}, {"b", {"a"}}, {"c", {}}}, {1, 0, 2}, {{2}}},
        OrderCase{"behind_a_cycle", {{"x", {"a"}}, {"a", {"b"}}, {"b", {"a"}}}, {2, 1, 0}, {}},
        OrderCase{"depends_on_a_runnable_request_and_a_cycle",
                  {{"free", {}}, {"a", {"b"}}, {"b", {"a"}}, {"x", {"free", "a"}}},
                  {0, 2, 1, 3},
                  {{0}}},
        OrderCase{"self_dependency", {{"a", {"a"}}, {"b", {"a"}}, {"c", {}}}, {0, 1, 2}, {{2}}},
        OrderCase{"diamond",
                  {{"a", {}}, {"b", {"a"}}, {"c", {"a"}}, {"d", {"b", "c"}}},
                  {0, 1, 2, 3},
                  {{0}, {1, 2}, {3}}},
        OrderCase{"diamond_reversed",
                  {{"d", {"b", "c"}}, {"c", {"a"}}, {"b", {"a"}}, {"a", {}}},
                  {3, 2, 1, 0},
                  {{3}, {1, 2}, {0}}},
        OrderCase{"dependency_written_twice", {{"a", {"b", "b"}}, {"b", {}}}, {1, 0}, {{1}, {0}}},
        OrderCase{"names_are_exact_bytes", {{"a", {"B", "b "}}, {"b", {}}}, {0, 1}, {{0, 1}}},
        // The layer is one past the deepest dependency, not the nearest one.
        OrderCase{"layer_follows_deepest_dependency",
                  {{"top", {"root", "mid"}}, {"mid", {"root"}}, {"root", {}}},
                  {2, 1, 0},
                  {{2}, {1}, {0}}},
        // The same with the shallower dependency written, and listed, after the deeper one.
        OrderCase{"layer_follows_deepest_dependency_written_first",
                  {{"mid", {"root"}}, {"top", {"mid", "root"}}, {"root", {}}},
                  {2, 0, 1},
                  {{2}, {0}, {1}}},
        // The shallow dependency is placed last: the layer still follows the deep one.
        OrderCase{
            "layer_follows_deepest_dependency_placed_before_a_shallow_one",
            {{"top", {"free", "deep"}}, {"free", {}}, {"deep", {"mid"}}, {"mid", {"root"}}, {"root", {}}},
            {1, 4, 3, 2, 0},
            {{1, 4}, {3}, {2}, {0}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ChainDepth, LongDependencyChainNeedsNoDeepStack) {
    // Each request depends on the next: the walk goes 100 000 levels deep.
    constexpr std::size_t count = 100'000;
    std::vector<Stub> stubs;
    // Request r_i depends on r_{i+1} and the last one has none, so r99999 must come first and r0
    // last.
    for (std::size_t i = 0; i < count; ++i)
        stubs.push_back({"r" + std::to_string(i), i + 1 < count
                                                      ? std::vector<std::string>{"r" + std::to_string(i + 1)}
                                                      : std::vector<std::string>{}});
    const RequestChain chain(requests_of(stubs));

    const auto order = chain.get_execution_order_indices();
    ASSERT_EQ(order.size(), count);
    EXPECT_EQ(order.front(), count - 1);
    EXPECT_EQ(order.back(), 0u);

    const auto layers = chain.get_execution_layers();
    // Every layer holds exactly one request, because each depends on the one placed before it.
    ASSERT_EQ(layers.size(), count);
    EXPECT_EQ(layers.front(), Indices{count - 1});
    EXPECT_EQ(layers.back(), Indices{0});
}

}  // namespace
}  // namespace vexmoor::runner
