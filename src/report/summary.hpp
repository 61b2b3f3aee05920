#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "request/execution_result.hpp"
#include "runner/events.hpp"

namespace vexmoor::report {

// One result as the summaries show it. The items point into the results they
// were built from, which outlive them: a summary is drawn and dropped at once.
struct SummaryCaseItem {
    std::string_view name;
    std::span<const std::string> errors;
    std::uint64_t duration_ms = 0;
    bool passed = false;
};

struct FailedSummaryItem {
    std::string_view name;
    std::span<const std::string> errors;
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
                                        std::span<const request::ExecutionResult> results);

// Takes one line of a summary; a failure stops the summary there.
using SummaryLineWriter = std::function<Result<void>(std::string_view line)>;

// Hands the summary's lines to `write_line` one by one, in order, each ending
// in a line feed, coloured when coloured output is on. One line at a time: a
// run of many requests never holds its whole summary text.
Result<void> write_summary_lines(const SummaryViewData& data, const SummaryLineWriter& write_line);

// Writes the closing report of a plain run to standard output, line by line;
// the first failed write stops it and is returned.
Result<void> print_summary(const runner::RunTotals& totals,
                           std::span<const request::ExecutionResult> results);

}  // namespace vexmoor::report
