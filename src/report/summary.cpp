/*
 * Builds the summary model from the runner's totals and results, then writes it as text one line
 * at a time through a caller's writer. print_summary connects the two to standard output. Every
 * write goes through TRY, so the first failed line ends the summary and its error is returned to
 * the caller.
 */
#include "report/summary.hpp"

#include <fmt/format.h>

#include "platform/output.hpp"
#include "platform/style.hpp"

namespace vexmoor::report {

namespace style = platform::style;

SummaryViewData build_summary_view_data(const runner::RunTotals& totals,
                                        std::span<const request::ExecutionResult> results) {
    SummaryViewData data;
    // One case per result, in the results' order. failures collects the failed ones a second time
    // for the details section.
    data.cases.reserve(results.size());
    for (const auto& result : results) {
        // Name and errors are taken as views, not copies, so the results must outlive data.
        data.cases.push_back({result.request_name, result.errors, result.duration_ms, result.success});
        if (!result.success) data.failures.push_back({result.request_name, result.errors});
    }
    data.total = totals.total;
    data.passed = totals.passed;
    data.failed = totals.failed;
    // A percentage of the given totals, not of the results: 7 passed of 8 gives 87.5. A total of 0
    // gives 0 rather than dividing by zero.
    data.pass_rate = totals.total == 0
                         ? 0.0
                         : static_cast<double>(totals.passed) / static_cast<double>(totals.total) * 100.0;
    data.total_duration_ms = totals.total_duration_ms;
    return data;
}

namespace {

Result<void> write_case_lines(const SummaryViewData& data, const SummaryLineWriter& write_line) {
    // With no results, the section still gets one placeholder line.
    if (data.cases.empty()) return write_line("  (no test results)\n");
    for (const auto& item : data.cases) {
        const std::string mark = item.passed ? style::green("✓") : style::red("✗");
        TRY(write_line(fmt::format("  {} {} ({}ms)\n", mark, item.name, item.duration_ms)));
    }
    return {};
}

Result<void> write_failure_lines(const SummaryViewData& data, const SummaryLineWriter& write_line) {
    // Without failures the whole section, leading blank line included, is left out.
    if (data.failures.empty()) return {};
    TRY(write_line("\n"));
    TRY(write_line("Failure details:\n"));
    for (const auto& failure : data.failures) {
        TRY(write_line("  " + style::red("→") + " " + style::red(failure.name) + "\n"));
        if (failure.errors.empty()) TRY(write_line("      (no error details)\n"));
        for (const auto& error : failure.errors) TRY(write_line("      " + error + "\n"));
    }
    return {};
}

}  // namespace

Result<void> write_summary_lines(const SummaryViewData& data, const SummaryLineWriter& write_line) {
    // Fifty '=' characters plus a line feed. The rule frames the heading and also closes the
    // summary.
    const std::string rule = std::string(50, '=') + "\n";
    const std::string overall[] = {
        "\n",
        rule,
        style::blue("📊") + " Test Summary\n",
        rule,
        "Overall:\n",
        "  Total:    " + style::bold(std::to_string(data.total)) + " tests\n",
        "  " + style::green("✓") + " Passed:   " + style::green(std::to_string(data.passed)) + "\n",
        "  " + style::red("✗") + " Failed:  " + style::red(std::to_string(data.failed)) + "\n",
        fmt::format("  Success rate: {:.1f}%\n", data.pass_rate),
        fmt::format("  Duration:   {}ms\n", data.total_duration_ms),
        "\n",
        "Test results:\n",
    };
    // Written one element at a time, so a failed write stops at that line.
    for (const auto& line : overall) TRY(write_line(line));
    TRY(write_case_lines(data, write_line));
    TRY(write_failure_lines(data, write_line));
    // The closing rule is written only if every earlier line succeeded.
    return write_line(rule);
}

Result<void> print_summary(const runner::RunTotals& totals,
                           std::span<const request::ExecutionResult> results) {
    // platform::write_stdout serves as the SummaryLineWriter here.
    return write_summary_lines(build_summary_view_data(totals, results), platform::write_stdout);
}

}  // namespace vexmoor::report
