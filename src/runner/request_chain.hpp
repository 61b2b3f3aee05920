#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "config/request.hpp"

namespace vexmoor::runner {

// The requests of one run and the two orders in which they can run. A request
// is known by its index in `requests()`; of several requests with one name,
// the last is the one that `depends_on` refers to.
class RequestChain {
public:
    explicit RequestChain(std::vector<config::RequestConfig> requests);

    const std::vector<config::RequestConfig>& requests() const { return requests_; }

    // Depth-first post-order; every index once, cycles cut silently.
    std::vector<std::size_t> get_execution_order_indices() const;
    // Dependency layers; requests in or behind a cycle are in none.
    std::vector<std::vector<std::size_t>> get_execution_layers() const;

private:
    // The request that `depends_on` means by `name`, if one has it.
    std::optional<std::size_t> find_by_name(std::string_view name) const;
    // The indices that request `index` depends on, in written order; unknown
    // names are dropped, a name written twice is kept once.
    std::vector<std::size_t> known_dependencies(std::size_t index) const;

    // Appends `start` and its unfinished dependencies to `order`, dependencies
    // first. Walks with an explicit stack: a long chain of dependencies must
    // not exhaust the call stack.
    void dfs_visit(std::size_t start, std::vector<std::size_t>& order, std::vector<bool>& finished,
                   std::vector<bool>& on_path) const;

    std::vector<config::RequestConfig> requests_;
    // Every index, ordered by name and, within a name, by index: a plain
    // sorted list costs a run of many requests far less than a tree of names.
    std::vector<std::size_t> by_name_;
};

}  // namespace vexmoor::runner
