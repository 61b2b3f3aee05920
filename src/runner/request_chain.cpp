#include "runner/request_chain.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

namespace vexmoor::runner {

RequestChain::RequestChain(std::vector<config::RequestConfig> requests)
    : requests_(std::move(requests)), by_name_(requests_.size()) {
    std::iota(by_name_.begin(), by_name_.end(), std::size_t{0});
    std::stable_sort(by_name_.begin(), by_name_.end(), [this](std::size_t left, std::size_t right) {
        return requests_[left].name < requests_[right].name;
    });
}

std::optional<std::size_t> RequestChain::find_by_name(std::string_view name) const {
    // The last of the requests with this name is the one meant.
    const auto after = std::upper_bound(
        by_name_.begin(), by_name_.end(), name,
        [this](std::string_view wanted, std::size_t index) { return wanted < requests_[index].name; });
    if (after == by_name_.begin() || requests_[*std::prev(after)].name != name) return std::nullopt;
    return *std::prev(after);
}

std::vector<std::size_t> RequestChain::known_dependencies(std::size_t index) const {
    std::vector<std::size_t> dependencies;
    for (const auto& name : requests_[index].depends_on) {
        const auto found = find_by_name(name);
        if (!found) continue;
        if (std::find(dependencies.begin(), dependencies.end(), *found) != dependencies.end()) continue;
        dependencies.push_back(*found);
    }
    return dependencies;
}

void RequestChain::dfs_visit(std::size_t start, std::vector<std::size_t>& order, std::vector<bool>& finished,
                             std::vector<bool>& on_path) const {
    if (finished[start] || on_path[start]) return;

    struct Frame {
        std::size_t index;
        std::vector<std::size_t> dependencies;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    on_path[start] = true;
    stack.push_back({start, known_dependencies(start)});

    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.dependencies.size()) {
            const std::size_t dependency = top.dependencies[top.next++];
            // A dependency still on the path closes a cycle: that edge is dropped.
            if (finished[dependency] || on_path[dependency]) continue;
            on_path[dependency] = true;
            stack.push_back({dependency, known_dependencies(dependency)});
            continue;
        }
        const std::size_t done = top.index;
        stack.pop_back();
        on_path[done] = false;
        finished[done] = true;
        order.push_back(done);
    }
}

std::vector<std::size_t> RequestChain::get_execution_order_indices() const {
    std::vector<std::size_t> order;
    order.reserve(requests_.size());
    std::vector<bool> finished(requests_.size(), false);
    std::vector<bool> on_path(requests_.size(), false);
    for (std::size_t i = 0; i < requests_.size(); ++i) dfs_visit(i, order, finished, on_path);
    return order;
}

// A request is placed in the pass after the last of its dependencies, so its
// layer is one more than the deepest layer among them. Counting the unplaced
// dependencies of each request gives the same layers as repeated passes over
// the list, without their quadratic cost on long chains.
std::vector<std::vector<std::size_t>> RequestChain::get_execution_layers() const {
    const std::size_t count = requests_.size();
    std::vector<std::vector<std::size_t>> dependents(count);
    std::vector<std::size_t> waiting_on(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t dependency : known_dependencies(i)) {
            dependents[dependency].push_back(i);
            ++waiting_on[i];
        }
    }

    // 0 means "in no layer"; placed requests hold their layer number from 1.
    std::vector<std::size_t> layer_of(count, 0);
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < count; ++i) {
        if (waiting_on[i] == 0) {
            layer_of[i] = 1;
            ready.push_back(i);
        }
    }
    std::size_t deepest = ready.empty() ? 0 : 1;
    while (!ready.empty()) {
        const std::size_t placed = ready.back();
        ready.pop_back();
        for (std::size_t dependent : dependents[placed]) {
            layer_of[dependent] = std::max(layer_of[dependent], layer_of[placed] + 1);
            if (--waiting_on[dependent] == 0) {
                deepest = std::max(deepest, layer_of[dependent]);
                ready.push_back(dependent);
            }
        }
    }

    // A request still waiting depends on a cycle; its provisional layer is void.
    std::vector<std::vector<std::size_t>> layers(deepest);
    for (std::size_t i = 0; i < count; ++i)
        if (waiting_on[i] == 0) layers[layer_of[i] - 1].push_back(i);
    return layers;
}

}  // namespace vexmoor::runner
