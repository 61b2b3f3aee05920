/*
 * Adds up a run's recorded results into counts of passed and failed requests and their summed
 * duration.
 */
#include "runner/events.hpp"

namespace vexmoor::runner {

RunTotals compute_totals(std::span<const request::ExecutionResult> results) {
    RunTotals totals;
    totals.total = results.size();
    for (const auto& result : results) {
        if (result.success) ++totals.passed;
        totals.total_duration_ms += result.duration_ms;
    }
    // Every result not marked successful counts as failed.
    totals.failed = totals.total - totals.passed;
    return totals;
}

}  // namespace vexmoor::runner
