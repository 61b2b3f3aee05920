#pragma once

#include <cstddef>
#include <utility>

// The test binary that links test_allocator.cpp has its global operator new
// and delete replaced: every block is counted, and an allocation on a thread
// under an AllocationLimit fails as when memory runs out. Each call goes on
// to the definition it replaces (the sanitizer's, or the C++ library's), so
// the sanitizers still see every allocation and every mismatched release.
namespace vexmoor::testing {

// While one is alive, an allocation through operator new of more than
// `bytes` on this thread throws std::bad_alloc (the nothrow forms return
// null). Other threads (a test's servers) allocate as usual.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t previous_;
};

// Bytes held through operator new right now, on every thread. Unlike the
// resident set, the count is exact, with or without the address sanitizer,
// which reserves huge virtual memory and holds freed blocks back.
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
