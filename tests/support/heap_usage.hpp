#pragma once

#include <cstddef>
#include <utility>

// Heap figures of the test binary that links heap_usage.cpp, which replaces
// the global operator new and delete to count every block. Unlike the
// resident set, the count is exact, with or without the address sanitizer,
// which reserves huge virtual memory and holds freed blocks back.
namespace vexmoor::testing {

// Bytes held through operator new right now.
std::size_t heap_in_use();

namespace detail {
void restart_heap_peak();
std::size_t heap_peak();
}  // namespace detail

// The most `heap_in_use()` rose above its starting figure while `work` ran.
template <typename Work>
std::size_t peak_heap_growth(Work&& work) {
    const std::size_t start = heap_in_use();
    detail::restart_heap_peak();
    std::forward<Work>(work)();
    return detail::heap_peak() - start;
}

// What `make()` returns, and the heap it left held.
template <typename Make>
auto heap_held_by(Make&& make) {
    const std::size_t start = heap_in_use();
    auto made = std::forward<Make>(make)();
    return std::pair{std::move(made), heap_in_use() - start};
}

}  // namespace vexmoor::testing
