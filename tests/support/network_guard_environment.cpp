#include <gtest/gtest.h>

#include "support/network_guard.hpp"

namespace vexmoor::testing {
namespace {

// Each run reports its own connections to the guard; this catches the rest,
// e.g. those of a server child that outlived its test.
class NetworkGuardCheck final : public ::testing::Environment {
public:
    void TearDown() override { report_network_guard_connections("a child of this test process"); }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new NetworkGuardCheck);

}  // namespace
}  // namespace vexmoor::testing
