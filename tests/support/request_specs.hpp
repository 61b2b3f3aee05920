#pragma once

#include <string>
#include <vector>

#include "config/request.hpp"

namespace vexmoor::testing {

// A request reduced to what ordering looks at: its name and its dependencies.
struct RequestSpec {
    std::string name;
    std::vector<std::string> depends_on;
};

// Requests named as given, each sent to "/r/NAME".
inline std::vector<config::RequestConfig> requests_of(const std::vector<RequestSpec>& specs) {
    std::vector<config::RequestConfig> requests;
    for (const auto& spec : specs) {
        config::RequestConfig request;
        request.name = spec.name;
        request.endpoint = "/r/" + spec.name;
        request.depends_on = spec.depends_on;
        requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace vexmoor::testing
