/*
 * Replaces the global scalar and array operator new. On the calling thread, a request above a byte
 * limit throws std::bad_alloc, and every other request goes to the definition dlsym finds next.
 * AllocationLimit installs a limit and its destructor restores the one before it, so limits nest.
 */
#include "support/allocation_limit.hpp"

#include <cstdlib>
#include <limits>
#include <new>

#include <dlfcn.h>

namespace vexmoor::testing {

namespace {

// The largest size_t means no limit, since no request can exceed it.
thread_local std::size_t allocation_limit = std::numeric_limits<std::size_t>::max();

using Allocate = void* (*)(std::size_t);

// The definition this file replaces: the sanitizer's, or the C++ library's.
Allocate replaced(const char* symbol) {
    void* found = ::dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) std::abort();
    return reinterpret_cast<Allocate>(found);
}

void* allocate(std::size_t size, Allocate next) {
    // The test is strictly greater: with a limit of 100, a 100-byte request still succeeds.
    if (size > allocation_limit) throw std::bad_alloc();
    return next(size);
}

}  // namespace

AllocationLimit::AllocationLimit(std::size_t bytes) : previous_(allocation_limit) {
    allocation_limit = bytes;
}

AllocationLimit::~AllocationLimit() { allocation_limit = previous_; }

}  // namespace vexmoor::testing

void* operator new(std::size_t size) {
    static const auto next = vexmoor::testing::replaced("_Znwm");
    return vexmoor::testing::allocate(size, next);
}

void* operator new[](std::size_t size) {
    static const auto next = vexmoor::testing::replaced("_Znam");
    return vexmoor::testing::allocate(size, next);
}
