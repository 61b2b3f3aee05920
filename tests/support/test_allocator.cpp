/*
 * Replaces the global allocation and release operators so that every block from operator new is
 * measured and can be refused. Each operator finds the definition it replaces once, through
 * next(), and hands the call on to it. allocate and allocate_or_null first test the thread's
 * limit, then add the block's usable size to in_use and raise peak. release subtracts that same
 * size before the block is freed. The thread-local inside_replaced flag lets nested library calls
 * pass straight through, so no block is counted or limited twice.
 */
#include "support/test_allocator.hpp"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include <dlfcn.h>

#if defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

namespace vexmoor::testing {

namespace {

// Per thread, so an AllocationLimit constrains only the thread that made it; the maximum means no
// limit.
thread_local std::size_t allocation_limit = std::numeric_limits<std::size_t>::max();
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

void* counted(void* block) {
    if (block == nullptr) return nullptr;
    const std::size_t size = block_size(block);
    // fetch_add returns the old total, so size is added back to get the figure after this block:
    // with 100 in use and a 24-byte block, now is 124.
    const std::size_t now = in_use.fetch_add(size) + size;
    std::size_t highest = peak.load();
    // A failed compare_exchange_weak reloads highest with what another thread stored, so the loop
    // ends as soon as peak is at least now.
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
    return block;
}

void uncounted(void* block) {
    if (block != nullptr) in_use.fetch_sub(block_size(block));
}

using Allocate = void* (*)(std::size_t);
using AllocateOrNull = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
using Release = void (*)(void*) noexcept;
using ReleaseSized = void (*)(void*, std::size_t) noexcept;
using ReleaseNothrow = void (*)(void*, const std::nothrow_t&) noexcept;

// The definition this file replaces: the sanitizer's, or the C++ library's.
template <typename Function>
Function replaced(const char* symbol) {
    // RTLD_NEXT finds the next definition after this object in lookup order; without one there is
    // nowhere to send the call, so the process aborts.
    void* found = ::dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) std::abort();
    return reinterpret_cast<Function>(found);
}

// Each replaced definition, by its mangled name. The aligned forms are not
// replaced: they stay a pair of their own, neither counted nor limited.
struct Replaced {
    Allocate new_object = replaced<Allocate>("_Znwm");
    Allocate new_array = replaced<Allocate>("_Znam");
    AllocateOrNull new_object_or_null = replaced<AllocateOrNull>("_ZnwmRKSt9nothrow_t");
    AllocateOrNull new_array_or_null = replaced<AllocateOrNull>("_ZnamRKSt9nothrow_t");
    Release delete_object = replaced<Release>("_ZdlPv");
    Release delete_array = replaced<Release>("_ZdaPv");
    ReleaseSized delete_object_sized = replaced<ReleaseSized>("_ZdlPvm");
    ReleaseSized delete_array_sized = replaced<ReleaseSized>("_ZdaPvm");
    ReleaseNothrow delete_object_nothrow = replaced<ReleaseNothrow>("_ZdlPvRKSt9nothrow_t");
    ReleaseNothrow delete_array_nothrow = replaced<ReleaseNothrow>("_ZdaPvRKSt9nothrow_t");
};

const Replaced& next() {
    // A function-local static is built on the first operator call, so each symbol is looked up
    // once per process.
    static const Replaced definitions;
    return definitions;
}

bool within_limit(std::size_t size) { return size <= allocation_limit; }

// Set on a thread while a replaced definition runs. The C++ library's array,
// nothrow and sized forms call its plain ones, which land here again: those
// calls go straight through, so that each block is limited and counted once.
thread_local bool inside_replaced = false;

class InsideReplaced {
public:
    InsideReplaced() : previous_(std::exchange(inside_replaced, true)) {}
    ~InsideReplaced() { inside_replaced = previous_; }
    InsideReplaced(const InsideReplaced&) = delete;
    InsideReplaced& operator=(const InsideReplaced&) = delete;

private:
    bool previous_;
};

void* allocate(std::size_t size, Allocate next_allocate) {
    // A nested call from the library's own forms is neither limited nor counted, because the outer
    // call has already done both.
    if (inside_replaced) return next_allocate(size);
    // The limit is tested before the scope opens, so a refused request never reaches the next
    // definition.
    if (!within_limit(size)) throw std::bad_alloc();
    const InsideReplaced scope;
    return counted(next_allocate(size));
}

void* allocate_or_null(std::size_t size, AllocateOrNull next_allocate) noexcept {
    if (inside_replaced) return next_allocate(size, std::nothrow);
    if (!within_limit(size)) return nullptr;
    const InsideReplaced scope;
    return counted(next_allocate(size, std::nothrow));
}

template <typename Next, typename... Rest>
void release(Next next_release, void* block, Rest... rest) noexcept {
    // The size is taken before next_release frees the block, while the block still belongs to the
    // allocator.
    if (!inside_replaced) uncounted(block);
    const InsideReplaced scope;
    next_release(block, rest...);
}

}  // namespace

AllocationLimit::AllocationLimit(std::size_t bytes) : previous_(allocation_limit) {
    allocation_limit = bytes;
}

AllocationLimit::~AllocationLimit() { allocation_limit = previous_; }

std::size_t heap_in_use() { return in_use.load(); }

namespace detail {

// Starting peak at the current total makes heap_peak() minus the starting figure measure only
// growth from here on; peak_heap_growth reads the start first and then calls this.
void restart_heap_peak() { peak.store(in_use.load()); }

std::size_t heap_peak() { return peak.load(); }

}  // namespace detail

}  // namespace vexmoor::testing

using vexmoor::testing::allocate;
using vexmoor::testing::allocate_or_null;
using vexmoor::testing::next;
using vexmoor::testing::release;

void* operator new(std::size_t size) { return allocate(size, next().new_object); }
void* operator new[](std::size_t size) { return allocate(size, next().new_array); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, next().new_object_or_null);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, next().new_array_or_null);
}
void operator delete(void* block) noexcept { release(next().delete_object, block); }
void operator delete[](void* block) noexcept { release(next().delete_array, block); }
void operator delete(void* block, std::size_t size) noexcept {
    release(next().delete_object_sized, block, size);
}
void operator delete[](void* block, std::size_t size) noexcept {
    release(next().delete_array_sized, block, size);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(next().delete_object_nothrow, block, std::nothrow);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(next().delete_array_nothrow, block, std::nothrow);
}
