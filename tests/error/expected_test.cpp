/*
 * Runs one typed suite of expected and unexpected checks against every family in Families: the
 * compat types always, and the standard ones when __cpp_lib_expected is at least 202202. Tracked
 * counts its live instances in a static field. SetUp zeroes that count and TearDown expects zero,
 * so each test must destroy everything it builds, and a leak or a double destruction shows up as a
 * wrong count. The cases cover holding a value or an error, the exception thrown by value() on an
 * error, move-only members, assignment between every pair of states, and the void specialisation.
 */
#include "error/expected.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

namespace vexmoor::error {
namespace {

// Counts the live instances, so that a member destroyed twice or never shows.
struct Tracked {
    // Static, so it carries over between tests unless SetUp resets it.
    static inline int live = 0;
    // When set, the copy constructor throws before counting, so a failed copy leaves live
    // unchanged.
    static inline bool throw_on_copy = false;

    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) {
        if (throw_on_copy) throw std::runtime_error("copy");
        ++live;
    }
    // A move counts as a new instance too; the moved-from object still counts until destroyed.
    Tracked(Tracked&& other) noexcept : value(other.value) { ++live; }
    // Assignments leave live alone, since no object is created or destroyed.
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) noexcept = default;
    ~Tracked() { --live; }

    int value;
};

// Has no copy operations, so an expected holding it can only be moved.
struct MoveOnly {
    explicit MoveOnly(std::string t) : text(std::move(t)) {}
    MoveOnly(MoveOnly&&) noexcept = default;
    MoveOnly& operator=(MoveOnly&&) noexcept = default;
    std::string text;
};

// The same cases run against the standard type, where the library has it (as
// the code names it: through the class that makes it [[nodiscard]]), and
// against the stand-in, which the fuzzing build uses in its place.
struct Compat {
    template <typename T, typename E>
    using expected = compat::expected<T, E>;
    template <typename E>
    using unexpected = compat::unexpected<E>;
    template <typename E>
    using bad_access = compat::bad_expected_access<E>;
};
#if __cpp_lib_expected >= 202202L
struct Standard {
    template <typename T, typename E>
    using expected = error::expected<T, E>;
    template <typename E>
    using unexpected = std::unexpected<E>;
    template <typename E>
    using bad_access = std::bad_expected_access<E>;
};
using Families = ::testing::Types<Compat, Standard>;
#else
using Families = ::testing::Types<Compat>;
#endif

template <typename F>
class ExpectedTest : public ::testing::Test {
protected:
    // Static state outlives each test, so it is reset before every one.
    void SetUp() override {
        Tracked::live = 0;
        Tracked::throw_on_copy = false;
    }
    void TearDown() override {
        // Cleared in case a test stopped with it still set, then every Tracked must be gone.
        Tracked::throw_on_copy = false;
        EXPECT_EQ(Tracked::live, 0);
    }
};
TYPED_TEST_SUITE(ExpectedTest, Families);

TYPED_TEST(ExpectedTest, HoldsAValueOrAnError) {
    using E = typename TypeParam::template expected<std::string, int>;
    using U = typename TypeParam::template unexpected<int>;
    // Built from a const char*, which converts to the std::string value.
    const E value = "text";
    const E error = U(7);
    // Default construction gives a default-constructed value, not an error.
    const E empty;
    EXPECT_TRUE(value.has_value());
    EXPECT_TRUE(static_cast<bool>(value));
    EXPECT_EQ(*value, "text");
    EXPECT_EQ(value->size(), 4u);
    EXPECT_EQ(value.value(), "text");
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(error.error(), 7);
    // value_or gives the fallback only when an error is held.
    EXPECT_EQ(error.value_or("fallback"), "fallback");
    EXPECT_EQ(value.value_or("fallback"), "text");
    EXPECT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, "");
}

TYPED_TEST(ExpectedTest, ValueOfAnErrorThrowsTheError) {
    using E = typename TypeParam::template expected<int, std::string>;
    using U = typename TypeParam::template unexpected<std::string>;
    using Bad = typename TypeParam::template bad_access<std::string>;
    E error = U("why");
    // The thrown bad access object carries the error, which is read back through error().
    try {
        (void)error.value();
        ADD_FAILURE() << "no exception";
    } catch (const Bad& thrown) {
        EXPECT_EQ(thrown.error(), "why");
    }
    using V = typename TypeParam::template expected<void, std::string>;
    const V void_error = U("void");
    // The void specialisation throws the same exception type.
    EXPECT_THROW(void_error.value(), typename TypeParam::template bad_access<std::string>);
}

TYPED_TEST(ExpectedTest, MoveOnlyErrorsMoveThrough) {
    using E = typename TypeParam::template expected<int, MoveOnly>;
    using U = typename TypeParam::template unexpected<MoveOnly>;
    // MoveOnly has no copy, so copying the expected is refused at compile time.
    static_assert(!std::is_copy_constructible_v<E>);
    static_assert(std::is_move_constructible_v<E>);
    E error = U(MoveOnly("moved"));
    E moved = std::move(error);
    EXPECT_EQ(moved.error().text, "moved");
    // error() on an rvalue still reaches the held error.
    EXPECT_EQ(std::move(moved).error().text, "moved");
    using P = typename TypeParam::template expected<std::unique_ptr<int>, MoveOnly>;
    P pointer = std::make_unique<int>(3);
    // value() on an rvalue lets a move-only value be moved out.
    std::unique_ptr<int> taken = std::move(pointer).value();
    EXPECT_EQ(*taken, 3);
}

// Every pair of states on both sides of an assignment, by copy and by move:
// the right member is live afterwards and nothing leaks or is destroyed twice.
TYPED_TEST(ExpectedTest, AssignmentBetweenEveryPairOfStates) {
    using E = typename TypeParam::template expected<Tracked, Tracked>;
    using U = typename TypeParam::template unexpected<Tracked>;
    struct Case {
        bool left_value;
        bool right_value;
    };
    // Four state pairs, each assigned by copy and by move: eight assignments in all.
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        for (const bool by_move : {false, true}) {
            {
                // Values 1 or 2 on the left and 3 or 4 on the right, so the surviving number shows
                // which side's member was kept.
                E left = c.left_value ? E(Tracked(1)) : E(U(Tracked(2)));
                E right = c.right_value ? E(Tracked(3)) : E(U(Tracked(4)));
                if (by_move)
                    left = std::move(right);
                else
                    left = right;
                ASSERT_EQ(left.has_value(), c.right_value);
                EXPECT_EQ(c.right_value ? left->value : left.error().value, c.right_value ? 3 : 4);
                // Two live: the assigned left and the right, which a move leaves alive in its
                // moved-from state.
                EXPECT_EQ(Tracked::live, 2);
            }
            // Both objects are out of scope, so the count must be back to zero.
            EXPECT_EQ(Tracked::live, 0) << c.left_value << c.right_value << by_move;
        }
    }
}

TYPED_TEST(ExpectedTest, AssignmentFromAValueOrAnUnexpected) {
    using E = typename TypeParam::template expected<Tracked, Tracked>;
    using U = typename TypeParam::template unexpected<Tracked>;
    // Starts as an error, then becomes a value and then an error again; each switch must destroy
    // the old member.
    E target = U(Tracked(1));
    target = Tracked(2);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->value, 2);
    target = U(Tracked(3));
    ASSERT_FALSE(target.has_value());
    EXPECT_EQ(target.error().value, 3);
    // Only the held error remains; every temporary used for the assignments is gone.
    EXPECT_EQ(Tracked::live, 1);
}

// With throw_on_copy, copying the value from source throws, and the target must still hold its old
// error.
TYPED_TEST(ExpectedTest, AFailedCopyLeavesTheTargetAsItWas) {
    using E = typename TypeParam::template expected<Tracked, Tracked>;
    using U = typename TypeParam::template unexpected<Tracked>;
    E target = U(Tracked(1));
    const E source = Tracked(2);
    Tracked::throw_on_copy = true;
    EXPECT_THROW(target = source, std::runtime_error);
    Tracked::throw_on_copy = false;
    ASSERT_FALSE(target.has_value());
    EXPECT_EQ(target.error().value, 1);
    // Two live, the target's error and the source's value, so the failed copy neither destroyed
    // nor leaked anything.
    EXPECT_EQ(Tracked::live, 2);
}

TYPED_TEST(ExpectedTest, VoidHoldsNothingOrAnError) {
    using V = typename TypeParam::template expected<void, Tracked>;
    using U = typename TypeParam::template unexpected<Tracked>;
    // A default-constructed void expected holds success, and value() just returns.
    V fine;
    EXPECT_TRUE(fine.has_value());
    fine.value();
    V failed = U(Tracked(5));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error().value, 5);
    V copy = failed;
    EXPECT_EQ(copy.error().value, 5);
    // Error over success, success over error, then emplace() back to success.
    fine = failed;
    EXPECT_EQ(fine.error().value, 5);
    failed = V();
    EXPECT_TRUE(failed.has_value());
    fine.emplace();
    EXPECT_TRUE(fine.has_value());
    // Only the error in copy is left; failed and fine now both hold success.
    EXPECT_EQ(Tracked::live, 1);
}

// A string literal given to compat::unexpected still converts into an expected with a std::string
// error.
TEST(CompatExpectedTest, UnexpectedDeducesItsErrorType) {
    static_assert(
        std::is_same_v<decltype(compat::unexpected(std::string("x"))), compat::unexpected<std::string>>);
    const compat::expected<int, std::string> from_literal = compat::unexpected("text");
    EXPECT_EQ(from_literal.error(), "text");
}

}  // namespace
}  // namespace vexmoor::error
