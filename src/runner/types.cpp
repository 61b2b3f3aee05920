/*
 * Holds a run's requests and maps each name to its index; where names repeat, the later request
 * overwrites the earlier entry, so the last index is kept.
 */
#include "runner/types.hpp"

namespace vexmoor::runner {

RequestChain::RequestChain(std::vector<config::RequestConfig> requests) : requests_(std::move(requests)) {
    for (std::size_t i = 0; i < requests_.size(); ++i) name_index_[requests_[i].name] = i;
}

std::vector<std::size_t> RequestChain::get_execution_order_indices() const { return {}; }
std::vector<std::vector<std::size_t>> RequestChain::get_execution_layers() const { return {}; }

}  // namespace vexmoor::runner
