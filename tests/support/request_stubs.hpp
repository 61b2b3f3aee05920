#pragma once

#include <string>
#include <vector>

#include "config/request.hpp"

namespace vexmoor::testing {

// A request reduced to what ordering looks at: its name and its dependencies.
struct RequestStub {
    std::string name;
    std::vector<std::string> depends_on;
};

// Requests named as given, each sent to "/r/NAME".
inline std::vector<config::RequestConfig> requests_of(const std::vector<RequestStub>& stubs) {
    std::vector<config::RequestConfig> requests;
    for (const auto& stub : stubs) {
        config::RequestConfig request;
        request.name = stub.name;
        request.endpoint = "/r/" + stub.name;
        request.depends_on = stub.depends_on;
        requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace vexmoor::testing
