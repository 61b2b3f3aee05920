/*
 * Tests the logging layer. Filter::parse reads comma-separated directives, each a level, a target,
 * or target=level, and says whether a level from a given target is shown. choose_filter prefers
 * the variable's text when it parses. format_line writes one line per record with control
 * characters escaped. LineHold keeps emitted lines back until release, then writes them after
 * whatever went to stderr in the meantime.
 */
#include "platform/log.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/output.hpp"
#include "support/log_capture.hpp"

namespace vexmoor::platform::log {
namespace {

constexpr const char* executor = "vexmoor::app::executor";
constexpr const char* library = "curl";

TEST(LogFilter, BuiltInFilters) {
    const auto info = Filter::parse("vexmoor=info");
    ASSERT_TRUE(info);
    // A target=level directive shows that level and more severe ones for matching targets. Targets
    // it does not match show nothing, not even errors.
    EXPECT_TRUE(info->enabled(Level::Info, executor));
    EXPECT_TRUE(info->enabled(Level::Warn, "vexmoor"));
    EXPECT_FALSE(info->enabled(Level::Debug, executor));
    EXPECT_FALSE(info->enabled(Level::Error, library));

    const auto debug = Filter::parse("vexmoor=debug");
    ASSERT_TRUE(debug);
    EXPECT_TRUE(debug->enabled(Level::Debug, "vexmoor::http::client"));
    EXPECT_FALSE(debug->enabled(Level::Trace, executor));
    EXPECT_FALSE(debug->enabled(Level::Debug, library));
}

TEST(LogFilter, DirectivesAndTheirMatches) {
    struct Case {
        const char* filter;
        Level level;
        const char* target;
        bool shown;
    };
    // The more specific directive wins, so vexmoor::http=error overrides vexmoor=debug for the
    // HTTP client but not for the executor. Levels ignore letter case, spaces around commas and
    // '=' are dropped, and off hides the targets it matches.
    const Case cases[] = {
        {"debug", Level::Debug, library, true},  // a bare level covers the libraries too
        {"debug", Level::Trace, executor, false},
        {"WARN", Level::Warn, executor, true},
        {"vexmoor=warn", Level::Info, executor, false},
        {"vexmoor::app=trace", Level::Trace, executor, true},
        {"vexmoor::app=trace", Level::Trace, "vexmoor::http::client", false},
        {"vexmoor=debug,vexmoor::http=error", Level::Debug, "vexmoor::http::client", false},
        {"vexmoor=debug,vexmoor::http=error", Level::Debug, executor, true},
        {"error , vexmoor = debug", Level::Debug, executor, true},
        {"error,vexmoor=debug", Level::Warn, library, false},
        {"vex=info", Level::Info, executor, true},  // the target is a text prefix
        {"", Level::Error, executor, false},
        {",", Level::Error, executor, false},
        {"off", Level::Error, executor, false},
        {"OFF", Level::Error, library, false},
        {"debug,vexmoor=off", Level::Error, executor, false},
        {"debug,vexmoor=off", Level::Debug, library, true},
        {"vexmoor=off,vexmoor::http=warn", Level::Warn, "vexmoor::http::client", true},
        {"vexmoor", Level::Trace, executor, true},  // a bare target: every level of it
        {"vexmoor", Level::Error, library, false},
        {"error,vexmoor::http", Level::Trace, "vexmoor::http::client", true},
        {"error,vexmoor::http", Level::Debug, executor, false},
        {"verbose", Level::Error, executor, false},  // a target that names no module of ours
        {"debug,nonsense", Level::Debug, executor, true},
    };
    for (const auto& c : cases) {
        const auto filter = Filter::parse(c.filter);
        ASSERT_TRUE(filter) << c.filter;
        EXPECT_EQ(filter->enabled(c.level, c.target), c.shown) << '"' << c.filter << "\" " << c.target;
    }
}

TEST(LogFilter, InvalidFiltersAreRejected) {
    // The refused texts are unknown levels, span brackets, an empty target or level, a space
    // inside a name, a second '=', and bytes that are not UTF-8.
    for (const char* text : {"vexmoor=loud", "vexmoor[span]", "=debug", "vexmoor=", "vexmoor[span]=debug",
                             "a b=info", "debug,non sense", "vexmoor=debug=info", "\xff=debug", "\xff"})
        EXPECT_FALSE(Filter::parse(text)) << text;
}

TEST(LogFilter, TheVariableWinsWhenValid) {
    struct Case {
        std::optional<std::string> variable;
        const char* fallback;
        bool debug_shown;
    };
    const Case cases[] = {
        {std::nullopt, "vexmoor=debug", true},
        {std::nullopt, "vexmoor=info", false},
        {"vexmoor=warn", "vexmoor=debug", false},  // the variable beats --verbose
        {"vexmoor=debug", "vexmoor=info", true},
        {"vexmoor=shout", "vexmoor=debug", true},  // invalid: the built-in filter
        {"vexmoor=shout", "vexmoor=info", false},
        {"", "vexmoor=debug", false},  // empty: valid, and lets nothing through
    };
    for (const auto& c : cases) {
        // choose_filter returns a Filter, not a result. An unset or invalid variable leaves the
        // fallback in force.
        const Filter filter = choose_filter(c.variable, c.fallback);
        EXPECT_EQ(filter.enabled(Level::Debug, executor), c.debug_shown)
            << c.variable.value_or("(unset)") << " / " << c.fallback;
    }
    // An empty variable is valid and hides even errors.
    EXPECT_FALSE(choose_filter(std::string(""), "vexmoor=debug").enabled(Level::Error, executor));
}

TEST(LogLine, CompactLayout) {
    // Fields follow the message as key=value, separated by spaces. The level is padded to five
    // characters, so WARN gets a leading space.
    EXPECT_EQ(format_line(Level::Debug, "Sending request", {{"method", "GET"}, {"url", "http://x/a"}},
                          Colour::Plain),
              "DEBUG Sending request method=GET url=http://x/a\n");
    EXPECT_EQ(format_line(Level::Warn, "Failed", {}, Colour::Plain), " WARN Failed\n");

    // Ansi colour adds escape sequences, while Plain adds none at all.
    const std::string coloured = format_line(Level::Debug, "m", {{"k", "v"}}, Colour::Ansi);
    EXPECT_NE(coloured.find("\x1b["), std::string::npos);
    EXPECT_EQ(format_line(Level::Debug, "m", {{"k", "v"}}, Colour::Plain).find('\x1b'), std::string::npos);
}

TEST(LogLine, ControlCharactersCannotBreakTheLine) {
    // Newlines, carriage returns and ESC in both the message and the fields become backslash
    // escapes, so one record stays on one line.
    EXPECT_EQ(format_line(Level::Info, "a\nb", {{"body", "{\"x\":1}\r\n\x1b[31m"}}, Colour::Plain),
              " INFO a\\nb body={\"x\":1}\\r\\n\\x1b[31m\n");
}

// Splits text into lines, dropping the newline characters.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LogHold, HeldLinesComeAfterWhatWasWrittenMeanwhileInTheirOrder) {
    testing::LogCapture capture("vexmoor=info");
    LineHold hold;
    // While the hold is live, emitted lines wait, while the direct stderr write goes out at once.
    // The Debug line is still dropped by the filter.
    emit(Level::Warn, executor, "first");
    emit(Level::Info, "vexmoor", "second");
    emit(Level::Debug, executor, "filtered out as ever");
    write_stderr("the view gave the terminal back\n");
    // release writes the held lines in their order. After it, lines pass straight through, and a
    // second release adds nothing.
    hold.release();
    emit(Level::Warn, executor, "straight through");
    hold.release();
    EXPECT_EQ(capture.text(),
              "the view gave the terminal back\n"
              " WARN first\n"
              " INFO second\n"
              " WARN straight through\n");
}

TEST(LogHold, KeepsTheFirstLinesWithinItsRoomAndCountsTheRest) {
    constexpr int emitted = 2000;
    testing::LogCapture capture("vexmoor=info");
    {
        LineHold hold;
        for (int i = 0; i < emitted; ++i)
            emit(Level::Warn, executor, fmt::format("{:04} {}", i, std::string(100, 'x')));
        // A signal handler that ends the process writes the same as the release.
        write_held_lines_from_signal_handler();
    }
    const std::string text = capture.text();
    // The capture holds the same text twice: once from the signal-handler write and once when the
    // hold is dropped at the end of its block.
    ASSERT_EQ(text.size() % 2, 0u);
    const std::string once = text.substr(0, text.size() / 2);
    EXPECT_EQ(text.substr(text.size() / 2), once);
    // The written text fits within the hold's room plus a small margin for the closing count line.
    EXPECT_LE(once.size(), LineHold::held_room + 64);

    const auto lines = lines_of(once);
    ASSERT_GE(lines.size(), 2u);
    // Each held line is 112 bytes: " WARN " (6), four digits, a space, 100 x's and a newline.
    // Keeping more than 500 of them therefore needs over 56000 bytes of room. The last line counts
    // the 2000 minus kept lines left out.
    const int kept = static_cast<int>(lines.size()) - 1;
    for (int i = 0; i < kept; ++i)
        ASSERT_EQ(lines[i], fmt::format(" WARN {:04} {}", i, std::string(100, 'x')));
    EXPECT_EQ(lines.back(), fmt::format("({} more log lines left out)", emitted - kept));
    EXPECT_GT(kept, 500);
}

}  // namespace
}  // namespace vexmoor::platform::log
