/*
 * Replaces the global operator new and delete with malloc and free, and counts bytes in use and
 * their peak in atomics. The count uses the allocator's own size of each block, not the requested
 * size. heap_in_use reads the current count, while restart_heap_peak and heap_peak measure the
 * highest count since a restart. The throwing forms raise std::bad_alloc when malloc fails; the
 * nothrow forms return null.
 */
#include "support/heap_usage.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

namespace vexmoor::testing {

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

// The size the allocator gives a block; asked again when it is freed, so the
// two counts always agree.
std::size_t block_size(void* block) {
#if defined(__APPLE__)
    return malloc_size(block);
#else
    return malloc_usable_size(block);
#endif
}

void* counted_allocation(std::size_t size) {
    // A size of zero asks for one byte, so new(0) still returns a distinct non-null block.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    const std::size_t size_of_block = block_size(block);
    const std::size_t now = in_use.fetch_add(size_of_block) + size_of_block;
    std::size_t highest = peak.load();
    // On failure compare_exchange_weak reloads highest; the loop ends once now is stored or
    // another thread has recorded a higher peak.
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
    return block;
}

void counted_release(void* block) {
    if (block == nullptr) return;
    in_use.fetch_sub(block_size(block));
    std::free(block);
}

void* allocation_or_throw(std::size_t size) {
    if (void* block = counted_allocation(size)) return block;
    throw std::bad_alloc();
}

}  // namespace

std::size_t heap_in_use() { return in_use.load(); }

namespace detail {

// The peak restarts at the current usage, not zero, so heap_peak later reports the highest level
// reached since.
void restart_heap_peak() { peak.store(in_use.load()); }

std::size_t heap_peak() { return peak.load(); }

}  // namespace detail

}  // namespace vexmoor::testing

using vexmoor::testing::allocation_or_throw;
using vexmoor::testing::counted_allocation;
using vexmoor::testing::counted_release;

void* operator new(std::size_t size) { return allocation_or_throw(size); }
void* operator new[](std::size_t size) { return allocation_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
// The sized forms ignore the size, since counted_release asks the allocator for the block's size
// again.
void operator delete(void* block, std::size_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_release(block); }
