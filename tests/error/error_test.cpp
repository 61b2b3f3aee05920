/*
 * Checks the exact message VexMoorError gives for each of its factory functions, and that TRY
 * passes a failed Result out of the enclosing function unchanged. Each message starts with a
 * prefix naming the error kind, followed by the given detail.
 */
#include "error/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace vexmoor {
namespace {

// A plain function pointer is enough, because the capture-less lambdas below convert to it.
struct MessageCase {
    const char* label;
    VexMoorError (*make)();
    const char* expected;
};

// io_from_errno yields the system text followed by the number as "(os error N)"; the last case
// shows the kind prefix is added even when the text already starts with it.
TEST(VexMoorErrorTest, MessagesOfEveryCase) {
    const MessageCase cases[] = {
        {"empty config", [] { return VexMoorError::config(""); }, "Configuration error: "},
        {"updater", [] { return VexMoorError::updater("x"); }, "Updater error: x"},
        {"io", [] { return VexMoorError::io_from_errno(ENOENT); },
         "IO error: No such file or directory (os error 2)"},
        {"yaml", [] { return VexMoorError::yaml("missing field `name`"); },
         "YAML parsing error: missing field `name`"},
        {"json", [] { return VexMoorError::json("bad"); }, "JSON parsing error: bad"},
        {"http", [] { return VexMoorError::http("error sending request"); },
         "HTTP error: error sending request"},
        {"template", [] { return VexMoorError::template_error("t"); }, "Template rendering error: t"},
        {"semver", [] { return VexMoorError::semver("s"); }, "Semantic version parsing error: s"},
        {"jsonpath", [] { return VexMoorError::jsonpath("$.a", "No values matched the expression"); },
         "JSONPath error at '$.a': No values matched the expression"},
        {"validation", [] { return VexMoorError::validation("a; b"); }, "Validation failed: a; b"},
        {"not initialized", [] { return VexMoorError::project_not_initialized(); },
         "Project not initialized. Run 'vexmoor init' first."},
        {"no auth", [] { return VexMoorError::auth_not_configured(); },
         "Authentication required but not configured"},
        {"prefix repeated", [] { return VexMoorError::config("Configuration error: x"); },
         "Configuration error: Configuration error: x"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.make().message(), c.expected) << c.label;
}

TEST(VexMoorErrorTest, TryPropagatesTheError) {
    // Yields 7 on true and a config error on false.
    auto inner = [](bool ok) -> Result<int> {
        if (!ok) return error::fail(VexMoorError::config("inner"));
        return 7;
    };
    auto outer = [&](bool ok) -> Result<int> {
        // On success TRY gives the value; on failure it returns the error from outer at once, so
        // value + 1 never runs.
        int value = TRY(inner(ok));
        return value + 1;
    };
    EXPECT_EQ(outer(true).value(), 8);
    // The inner message arrives unchanged, without a second prefix.
    EXPECT_EQ(outer(false).error().message(), "Configuration error: inner");
}

}  // namespace
}  // namespace vexmoor
