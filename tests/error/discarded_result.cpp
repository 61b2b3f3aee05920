// Compiled, never linked, by the discarded_result_* tests: each DISCARD case
// drops one kind of result, and the compiler must refuse it.
#include "error/error.hpp"

namespace vexmoor {

Result<int> a_value();
Result<void> an_action();
error::compat::expected<int, int> a_stand_in_result();

void drop() {
#if DISCARD == 1
    a_value();
#elif DISCARD == 2
    an_action();
#elif DISCARD == 3
    a_stand_in_result();
#elif DISCARD == 4
    error::fail(VexMoorError::config("dropped"));
#endif
}

}  // namespace vexmoor
