#pragma once

#include <optional>

#include "support/support.hpp"

namespace vexmoor::testing {

// The developer's own proxy settings must not reroute loopback traffic.
class ProxyFreeEnvironment {
private:
    ScopedEnv env_[9] = {
        {"http_proxy", std::nullopt},  {"HTTP_PROXY", std::nullopt}, {"https_proxy", std::nullopt},
        {"HTTPS_PROXY", std::nullopt}, {"all_proxy", std::nullopt},  {"ALL_PROXY", std::nullopt},
        {"no_proxy", std::nullopt},    {"NO_PROXY", std::nullopt},   {"REQUEST_METHOD", std::nullopt}};
};

}  // namespace vexmoor::testing
