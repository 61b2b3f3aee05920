#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/request.hpp"

namespace vexmoor::runner {

// The requests of one run and the two orders in which they can run.
class RequestChain {
public:
    explicit RequestChain(std::vector<config::RequestConfig> requests);

    const std::vector<config::RequestConfig>& requests() const { return requests_; }

    // Depth-first post-order; every index once, cycles cut silently.
    std::vector<std::size_t> get_execution_order_indices() const;
    // Dependency layers; requests in or behind a cycle are in none.
    std::vector<std::vector<std::size_t>> get_execution_layers() const;

private:
    std::vector<config::RequestConfig> requests_;
    std::map<std::string, std::size_t> name_index_;
};

}  // namespace vexmoor::runner
