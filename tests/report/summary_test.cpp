/*
 * Checks the end-of-run text summary, which is built in two steps. build_summary_view_data turns
 * RunTotals and the result list into SummaryViewData. write_summary_lines then hands each line,
 * with its line feed, to a writer callback that returns Result<void>. The text holds a rule-framed
 * heading, the overall counts and rate taken from the totals, and one line per result in list
 * order. A failure-details section follows only when some result failed, and writing stops at the
 * first writer error and returns it.
 */
#include "report/summary.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/style.hpp"

namespace vexmoor::report {
namespace {

request::ExecutionResult result(std::string name, std::uint64_t ms, std::vector<std::string> errors,
                                bool success) {
    request::ExecutionResult r;
    r.request_name = std::move(name);
    r.duration_ms = ms;
    r.errors = std::move(errors);
    r.success = success;
    return r;
}

std::vector<std::string> summary_lines(const SummaryViewData& data) {
    std::vector<std::string> lines;
    // The writer keeps every line and always reports success, and the whole write is expected to
    // succeed too.
    const auto written = write_summary_lines(data, [&lines](std::string_view line) -> Result<void> {
        lines.emplace_back(line);
        return {};
    });
    EXPECT_TRUE(written.has_value());
    return lines;
}

std::string summary_text(const runner::RunTotals& totals,
                         const std::vector<request::ExecutionResult>& results) {
    std::string text;
    // Each line already ends in its line feed, so plain concatenation rebuilds the printed text.
    for (const auto& line : summary_lines(build_summary_view_data(totals, results))) text += line;
    return text;
}

// Fifty equals signs and a line feed, printed around the heading and at the end.
const std::string rule = std::string(50, '=') + "\n";

// SetUp stops each test early if colour is on, since colour codes would change the compared text.
class Summary : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts are uncoloured; the test binary's output is not a terminal.
        ASSERT_FALSE(platform::style::colours_enabled());
    }
};

TEST_F(Summary, MixedRunListsEveryCaseAndEachFailureWithItsErrors) {
    const std::vector<request::ExecutionResult> results = {
        result("login check", 12, {}, true),
        result("create user", 30, {"Validation failed: Expected status 201, got 500", "second", "third"},
               false),
        result("create user", 5, {}, true),
        result("odd", 0, {}, false),
    };
    // Totals are printed as handed in, even when they disagree with the list.
    const runner::RunTotals totals{5, 2, 3, 47};
    // RunTotals fields run total, passed, failed and duration, so 2 of 5 prints as 40.0%. Results
    // print in list order with repeated names kept. Each failed result gets a detail block with
    // every error text on its own line, indented six spaces, and a failure with no texts shows
    // "(no error details)".
    EXPECT_EQ(summary_text(totals, results), "\n" + rule + "📊 Test Summary\n" + rule +
                                                 "Overall:\n"
                                                 "  Total:    5 tests\n"
                                                 "  ✓ Passed:   2\n"
                                                 "  ✗ Failed:  3\n"
                                                 "  Success rate: 40.0%\n"
                                                 "  Duration:   47ms\n"
                                                 "\n"
                                                 "Test results:\n"
                                                 "  ✓ login check (12ms)\n"
                                                 "  ✗ create user (30ms)\n"
                                                 "  ✓ create user (5ms)\n"
                                                 "  ✗ odd (0ms)\n"
                                                 "\n"
                                                 "Failure details:\n"
                                                 "  → create user\n"
                                                 "      Validation failed: Expected status 201, got 500\n"
                                                 "      second\n"
                                                 "      third\n"
                                                 "  → odd\n"
                                                 "      (no error details)\n" +
                                                 rule);
}

TEST_F(Summary, NoResults) {
    // With no results the rate shows 0.0% rather than dividing by zero. The list shows a
    // placeholder, and no failure-details section is printed.
    EXPECT_EQ(summary_text({}, {}), "\n" + rule + "📊 Test Summary\n" + rule +
                                        "Overall:\n"
                                        "  Total:    0 tests\n"
                                        "  ✓ Passed:   0\n"
                                        "  ✗ Failed:  0\n"
                                        "  Success rate: 0.0%\n"
                                        "  Duration:   0ms\n"
                                        "\n"
                                        "Test results:\n"
                                        "  (no test results)\n" +
                                        rule);
}

TEST_F(Summary, AllPassedEndsWithTheRuleRightAfterTheResults) {
    const auto text = summary_text({1, 1, 0, 7}, {result("only", 7, {}, true)});
    // Without failures no failure-details section appears, so the closing rule follows the last
    // result line.
    EXPECT_EQ(text.substr(text.find("Test results:")), "Test results:\n  ✓ only (7ms)\n" + rule);
}

TEST_F(Summary, ErrorTextWithLineFeedsIsNotReindented) {
    const auto text = summary_text({1, 0, 1, 0}, {result("r", 0, {"first\nsecond"}, false)});
    // Only the first line of an error text gets the six-space indent; text after an embedded line
    // feed is printed as it stands.
    EXPECT_NE(text.find("  → r\n      first\nsecond\n"), std::string::npos) << text;
}

TEST_F(Summary, TheFirstFailedLineEndsTheSummaryWithItsError) {
    const std::vector<request::ExecutionResult> results = {result("a", 1, {"broken"}, false),
                                                           result("b", 2, {}, true)};
    const auto data = build_summary_view_data(runner::compute_totals(results), results);
    const auto all = summary_lines(data);
    // The writer fails when asked for the line at index failing: 0 fails before anything is kept,
    // 12 fails midway, and the last index fails after all but one line.
    for (std::size_t failing : {std::size_t{0}, std::size_t{12}, all.size() - 1}) {
        std::vector<std::string> written;
        const auto outcome = write_summary_lines(data, [&](std::string_view line) -> Result<void> {
            if (written.size() == failing) return error::fail(VexMoorError::io("Broken pipe"));
            written.emplace_back(line);
            return {};
        });
        ASSERT_FALSE(outcome.has_value()) << failing;
        // The writer's own error comes back unchanged, and exactly the lines before the failing
        // one were accepted.
        EXPECT_EQ(outcome.error().message(), VexMoorError::io("Broken pipe").message());
        EXPECT_EQ(written, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(failing)));
    }
}

TEST(SummaryRate, IsRoundedToOneDecimal) {
    struct Case {
        std::uint64_t passed, total;
        double rate;
        const char* shown;
    };
    // pass_rate is passed × 100 / total. For example, 2 of 3 gives 66.666…, shown as 66.7, and a
    // zero total gives 0.0 instead of a division by zero.
    for (const Case c : {Case{1, 3, 100.0 / 3, "33.3"}, Case{2, 3, 200.0 / 3, "66.7"},
                         Case{3, 3, 100.0, "100.0"}, Case{0, 0, 0.0, "0.0"}, Case{0, 4, 0.0, "0.0"}}) {
        // Only the totals matter here, so the result list is empty.
        const auto data = build_summary_view_data({c.total, c.passed, c.total - c.passed, 0}, {});
        EXPECT_DOUBLE_EQ(data.pass_rate, c.rate);
        const auto lines = summary_lines(data);
        // Index 8 follows the opening blank line, the rule, the heading, the rule, "Overall:" and
        // the Total, Passed and Failed lines.
        EXPECT_EQ(lines[8], std::string("  Success rate: ") + c.shown + "%\n");
    }
}

}  // namespace
}  // namespace vexmoor::report
