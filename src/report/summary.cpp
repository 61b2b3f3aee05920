#include "report/summary.hpp"

#include <fmt/format.h>

#include "platform/output.hpp"
#include "platform/style.hpp"

namespace vexmoor::report {

namespace style = platform::style;

SummaryViewData build_summary_view_data(const runner::RunTotals& totals,
                                        const std::vector<request::ExecutionResult>& results) {
    SummaryViewData data;
    data.cases.reserve(results.size());
    for (const auto& result : results) {
        data.cases.push_back({result.request_name, result.errors, result.duration_ms, result.success});
        if (!result.success) data.failures.push_back({result.request_name, result.errors});
    }
    data.total = totals.total;
    data.passed = totals.passed;
    data.failed = totals.failed;
    data.pass_rate = totals.total == 0
                         ? 0.0
                         : static_cast<double>(totals.passed) / static_cast<double>(totals.total) * 100.0;
    data.total_duration_ms = totals.total_duration_ms;
    return data;
}

std::vector<std::string> summary_lines(const SummaryViewData& data) {
    const std::string rule = std::string(50, '=') + "\n";
    std::vector<std::string> lines;
    lines.push_back("\n");
    lines.push_back(rule);
    lines.push_back(style::blue("📊") + " Test Summary\n");
    lines.push_back(rule);
    lines.push_back("Overall:\n");
    lines.push_back("  Total:    " + style::bold(std::to_string(data.total)) + " tests\n");
    lines.push_back("  " + style::green("✓") + " Passed:   " + style::green(std::to_string(data.passed)) +
                    "\n");
    lines.push_back("  " + style::red("✗") + " Failed:  " + style::red(std::to_string(data.failed)) + "\n");
    lines.push_back(fmt::format("  Success rate: {:.1f}%\n", data.pass_rate));
    lines.push_back(fmt::format("  Duration:   {}ms\n", data.total_duration_ms));
    lines.push_back("\n");
    lines.push_back("Test results:\n");
    if (data.cases.empty()) lines.push_back("  (no test results)\n");
    for (const auto& item : data.cases) {
        const std::string mark = item.passed ? style::green("✓") : style::red("✗");
        lines.push_back(fmt::format("  {} {} ({}ms)\n", mark, item.name, item.duration_ms));
    }
    if (!data.failures.empty()) {
        lines.push_back("\n");
        lines.push_back("Failure details:\n");
        for (const auto& failure : data.failures) {
            lines.push_back("  " + style::red("→") + " " + style::red(failure.name) + "\n");
            if (failure.errors.empty()) lines.push_back("      (no error details)\n");
            for (const auto& error : failure.errors) lines.push_back("      " + error + "\n");
        }
    }
    lines.push_back(rule);
    return lines;
}

Result<void> print_summary(const runner::RunTotals& totals,
                           const std::vector<request::ExecutionResult>& results) {
    for (const auto& line : summary_lines(build_summary_view_data(totals, results)))
        TRY(platform::write_stdout(line));
    return {};
}

}  // namespace vexmoor::report
