#pragma once

#include <cstddef>

namespace vexmoor::testing {

// While one is alive, an allocation through operator new of more than
// `bytes` on this thread throws std::bad_alloc, as when memory runs out.
// Other threads (a test's servers) allocate as usual. Linking this replaces
// the test binary's operator new; outside a limit it forwards every call to
// the one it replaces, so the sanitizers still see each allocation.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t previous_;
};

}  // namespace vexmoor::testing
