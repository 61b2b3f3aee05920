#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "request/execution_result.hpp"
#include "runner/events.hpp"

namespace vexmoor::report {

// One result as the summaries show it.
struct SummaryCaseItem {
    std::string name;
    std::vector<std::string> errors;
    std::uint64_t duration_ms = 0;
    bool passed = false;
};

struct FailedSummaryItem {
    std::string name;
    std::vector<std::string> errors;
};

struct SummaryViewData {
    std::vector<SummaryCaseItem> cases;
    std::vector<FailedSummaryItem> failures;
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    double pass_rate = 0.0;  // percent; 0 without results
    std::uint64_t total_duration_ms = 0;
};

// The totals are taken as given, not recounted from the results.
SummaryViewData build_summary_view_data(const runner::RunTotals& totals,
                                        const std::vector<request::ExecutionResult>& results);

// The summary's lines, each ending in a line feed, coloured when coloured
// output is on.
std::vector<std::string> summary_lines(const SummaryViewData& data);

// Writes the closing report of a plain run to standard output, line by line;
// the first failed write stops it and is returned.
Result<void> print_summary(const runner::RunTotals& totals,
                           const std::vector<request::ExecutionResult>& results);

}  // namespace vexmoor::report
