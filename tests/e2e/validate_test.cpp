/*
 * End-to-end checks of the validate command. Each test lays out a project in a fresh TempDir, runs
 * the vexmoor binary on it and compares the exit status, stdout and stderr. The table-driven test
 * compares whole reports, so any change to the report's wording, order or blank lines must be
 * mirrored there; the other tests search for fragments. As the expected texts show, a report
 * prints its ✓ sections for project, authentication and requests when present, then the ⚠
 * warnings, then either the success line or the list of errors. A failing run exits with 1 and
 * adds one summary line on stderr.
 */
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

namespace fs = std::filesystem;

// Shared by the tests below; the colour test also builds its own options to force colour.
ProcessResult validate(const TempDir& dir) {
    return run_vexmoor({"validate", "--dir", dir.path().string()}, plain_output());
}

// Whole stdout is compared, so blank lines matter: with no warnings the fresh project still prints
// an empty line on each side of the empty warning block, which gives the two blank lines in a row
// before the success line.
TEST(ValidateEndToEnd, EachProjectLayoutGivesItsWholeReport) {
    struct Case {
        const char* label;
        std::function<void(const TempDir&)> arrange;
        // 0 even when warnings are printed, 1 when any error is listed.
        int status;
        std::string out, err;
    };
    // Shared stderr line of the failing cases; successful runs leave stderr empty.
    const std::string failed = "✗ Configuration error: Validation failed\n";
    // In the third case the lowercase jwt in auth.yaml is printed as Jwt, and the missing
    // config.yaml is an error although the rest of the report still prints; in the fourth,
    // .vexmoor being a regular file is reported like an absent project, not as an IO error.
    const Case cases[] = {
        {"fresh project",
         [](const TempDir& d) {
             // ASSERT inside the lambda only returns from the lambda, so a failed init is recorded
             // and the case still goes on to run validate.
             ASSERT_EQ(run_vexmoor({"init", "--dir", d.path().string()}).status, 0);
         },
         0,
         "✓ Project configuration\n"
         "  Name: my-api-project\n"
         "  Base URL: https://api.example.com\n"
         "  Timeout: 30s\n"
         "✓ Authentication configuration\n"
         "  Type: BearerToken\n"
         "  Login endpoint: /auth/login\n"
         "✓ 1 request(s) found\n"
         "  - Example Request\n"
         "\n"
         "\n"
         "✓ Configuration is valid!\n",
         ""},
        {"warnings, which do not fail the report",
         [](const TempDir& d) {
             // The base URL has no scheme, which triggers the first warning, and no auth.yaml is
             // written, which triggers the second.
             d.write(".vexmoor/config.yaml", "name: local\nbase_url: 127.0.0.1:8080\n");
             // An existing but empty requests directory gives "0 request(s) found" instead of the
             // missing-directory warning seen in the next two cases.
             fs::create_directory(d.path() / ".vexmoor/requests");
         },
         0,
         "✓ Project configuration\n"
         "  Name: local\n"
         "  Base URL: 127.0.0.1:8080\n"
         "  Timeout: 30s\n"
         "✓ 0 request(s) found\n"
         "\n"
         "⚠ Base URL should start with http:// or https://\n"
         "⚠ No authentication configured\n"
         "\n"
         "✓ Configuration is valid!\n",
         ""},
        {"no project configuration",
         [](const TempDir& d) { d.write(".vexmoor/auth.yaml", "type: jwt\nlogin:\n  endpoint: /session\n"); },
         1,
         "✓ Authentication configuration\n"
         "  Type: Jwt\n"
         "  Login endpoint: /session\n"
         "\n"
         "⚠ No requests directory found\n"
         "\n"
         "✗ Configuration errors:\n"
         "  - Project configuration not found\n",
         failed},
        {".vexmoor as a plain file", [](const TempDir& d) { d.write(".vexmoor", "not a directory"); }, 1,
         "\n"
         "⚠ No authentication configured\n"
         "⚠ No requests directory found\n"
         "\n"
         "✗ Configuration errors:\n"
         "  - Project configuration not found\n",
         failed},
    };
    for (const auto& c : cases) {
        // Labels each failure with its case, since all cases share one test name.
        SCOPED_TRACE(c.label);
        // A new directory per case, so files from one layout never reach the next.
        TempDir dir;
        c.arrange(dir);
        const auto result = validate(dir);
        // Stderr is streamed on a status mismatch, since the failure summary lands there.
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// Requests are listed sorted by name, not by file: files 1, 2 and 3 hold beta, alpha and beta, and
// the report reads alpha, beta, beta. Both .yaml and .yml are read, a duplicate name is kept,
// FETCH does not fail validation, and notes.txt is not counted, so the total is 3.
TEST(ValidateEndToEnd, RequestsAreListedSortedWithDuplicatesAndOddMethods) {
    TempDir dir;
    dir.write(".vexmoor/config.yaml", "name: p\nbase_url: http://127.0.0.1:1\n");
    dir.write(".vexmoor/requests/1.yaml", "name: beta\nendpoint: /b\n");
    dir.write(".vexmoor/requests/2.yml", "name: alpha\nmethod: FETCH\nendpoint: /a\n");
    dir.write(".vexmoor/requests/3.yaml", "name: beta\nendpoint: /c\n");
    dir.write(".vexmoor/requests/notes.txt", "not yaml: [");
    const auto result = validate(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    // The search includes the blank line after the list, so nothing may follow the third name.
    EXPECT_NE(result.out.find("✓ 3 request(s) found\n  - alpha\n  - beta\n  - beta\n\n"), std::string::npos)
        << result.out;
}

// One unloadable request file replaces the whole requests section with a single error, even though
// good.yaml alone would load.
TEST(ValidateEndToEnd, UnreadableRequestsAreReportedAsErrors) {
    struct Case {
        const char* label;
        std::function<void(const TempDir&)> arrange;
        std::string error_start;  // {dir} stands for the project directory
    };
    // Where the parser's wording varies, only the start of the line is checked; the directory case
    // checks the whole line, including the OS error text, so it needs the real path.
    const Case cases[] = {
        {"broken YAML", [](const TempDir& d) { d.write(".vexmoor/requests/bad.yaml", "name: [\n"); },
         "  - Error loading requests: YAML parsing error: "},
        {"directory with a YAML name",
         [](const TempDir& d) { fs::create_directories(d.path() / ".vexmoor/requests/x.yaml"); },
         "  - Error loading requests: IO error: {dir}/.vexmoor/requests/x.yaml: Is a directory (os error "
         "21)\n"},
        {"invalid UTF-8", [](const TempDir& d) { d.write(".vexmoor/requests/u.yaml", "name: \xff\xfe\n"); },
         "  - Error loading requests: IO error: "},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write(".vexmoor/config.yaml", "name: p\nbase_url: http://127.0.0.1:1\n");
        dir.write(".vexmoor/requests/good.yaml", "name: good\nendpoint: /\n");
        c.arrange(dir);
        const auto result = validate(dir);
        // The TempDir path differs on every run, so {dir}, 5 characters long, is swapped for it;
        // only the first occurrence is replaced.
        std::string error_start = c.error_start;
        if (const auto at = error_start.find("{dir}"); at != std::string::npos)
            error_start.replace(at, 5, dir.path().string());
        EXPECT_EQ(result.status, 1) << c.label;
        // No count line at all is printed when loading fails.
        EXPECT_EQ(result.out.find("request(s) found"), std::string::npos) << c.label;
        // The newline and the header in front mean the error must be the first one listed.
        EXPECT_NE(result.out.find("\n✗ Configuration errors:\n" + error_start), std::string::npos)
            << c.label << "\n"
            << result.out;
        EXPECT_EQ(result.err, "✗ Configuration error: Validation failed\n") << c.label;
    }
}

// A config or auth file that fails to load stops the run before any report: stdout stays empty and
// stderr holds exactly one line.
TEST(ValidateEndToEnd, BrokenConfigurationIsOneErrorLineAndNoReport) {
    struct Case {
        const char* label;
        const char* file;
        std::string content;
        const char* line_start;
    };
    // The missing key is named in backticks; the deeply nested text must come back as a single
    // YAML error line rather than ending the process, and only its prefix is checked.
    const Case cases[] = {
        {"empty config.yaml", "config.yaml", "", "✗ YAML parsing error: EOF while parsing a value\n"},
        {"missing key", "config.yaml", "name: only\n", "✗ YAML parsing error: missing field `base_url`\n"},
        {"deep nesting", "config.yaml", "name: " + std::string(100000, '['), "✗ YAML parsing error: "},
        {"invalid UTF-8", "config.yaml", "name: \xc3\x28\nbase_url: x\n", "✗ IO error: "},
        {"empty auth.yaml", "auth.yaml", "", "✗ YAML parsing error: EOF while parsing a value\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // A valid config.yaml first, which each case either overwrites or pairs with a broken
        // auth.yaml, so each case breaks just one file.
        dir.write(".vexmoor/config.yaml", "name: p\nbase_url: http://127.0.0.1:1\n");
        dir.write(fs::path(".vexmoor") / c.file, c.content);
        const auto result = validate(dir);
        EXPECT_EQ(result.status, 1) << c.label;
        EXPECT_EQ(result.out, "") << c.label;
        EXPECT_TRUE(result.err.starts_with(c.line_start)) << c.label << ": " << result.err;
        // Exactly one newline in stderr, whatever detail the parser adds after the prefix.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.label << ": " << result.err;
    }
}

// A request whose body holds a 50 000 000-character string must load and be counted like any
// other.
TEST(ValidateEndToEnd, LargeRequestFileIsRead) {
    TempDir dir;
    dir.write(".vexmoor/config.yaml", "name: p\nbase_url: http://127.0.0.1:1\n");
    dir.write(".vexmoor/requests/big.yaml",
              "name: big\nendpoint: /x\nbody:\n  data: \"" + std::string(50'000'000, 'a') + "\"\n");
    const auto result = validate(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("✓ 1 request(s) found\n  - big\n"), std::string::npos);
}

// Plain output has no escape byte; with CLICOLOR_FORCE=1, the check mark alone is wrapped in an
// SGR colour code and a reset.
TEST(ValidateEndToEnd, ColourOnlyWhenForced) {
    TempDir dir;
    ASSERT_EQ(run_vexmoor({"init", "--dir", dir.path().string()}).status, 0);
    EXPECT_EQ(validate(dir).out.find('\x1b'), std::string::npos);
    // Starts from plain_output and adds only the forcing variable, so the two runs differ in
    // nothing else.
    ProcessOptions forced = plain_output();
    forced.env["CLICOLOR_FORCE"] = "1";
    const auto coloured = run_vexmoor({"validate", "--dir", dir.path().string()}, forced);
    EXPECT_TRUE(coloured.out.starts_with("\x1b[32m✓\x1b[0m Project configuration\n")) << coloured.out;
}

}  // namespace
}  // namespace vexmoor::testing
