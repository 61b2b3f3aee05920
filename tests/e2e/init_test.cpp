/*
 * Runs the init subcommand of the built binary against temporary directories. It checks the
 * printed report, the exact bytes of the four files init writes, and what init leaves behind when
 * it refuses or fails. In failure cases the test compares a sorted listing of the tree before and
 * after the run, so anything init created midway must be gone while files that were already there
 * keep their content. Other cases cover quoting of YAML-sensitive values, forced colour, relative
 * directories, and an existing .env.example that is a symlink.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

namespace fs = std::filesystem;

// The full report, compared whole against the plain-output runs below.
constexpr const char* expected_output =
    "✓ Project initialized successfully!\n"
    "\n"
    "Next steps:\n"
    "  1. Edit .vexmoor/config.yaml with your API base URL\n"
    "  2. Edit .vexmoor/auth.yaml with your authentication details\n"
    "  3. Copy .env.example to .env and fill in your credentials\n"
    "  4. Add your API requests to .vexmoor/requests/*.yaml\n"
    "  5. Run tests: vexmoor run\n";

TEST(InitEndToEnd, WritesTheFourStarterFilesByteForByte) {
    TempDir dir;
    const auto project = dir.path() / "new" / "project";  // created with its parents
    // Two levels of this path do not exist yet, so init must create them before writing.
    const auto result = run_vexmoor({"init", "--dir", project.string()}, plain_output());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected_output);
    EXPECT_EQ(result.err, "");

    // None of the starter files ends in a newline, so each expected string stops at its last
    // character.
    EXPECT_EQ(read_file(project / ".vexmoor/config.yaml"),
              "name: my-api-project\n"
              "base_url: https://api.example.com\n"
              "timeout: 30\n"
              "headers:\n"
              "  Content-Type: application/json\n"
              "  User-Agent: vexmoor/1.0");
    EXPECT_EQ(read_file(project / ".vexmoor/auth.yaml"),
              "type: bearer_token\n"
              "login:\n"
              "  endpoint: /auth/login\n"
              "  method: POST\n"
              "  body:\n"
              "    username: \"{{env.USERNAME}}\"\n"
              "    password: \"{{env.PASSWORD}}\"\n"
              "  token_path: \"data.token\"\n"
              "  header_name: Authorization\n"
              "  header_prefix: Bearer\n"
              "  expires_in: 3600");
    const std::string example = read_file(project / ".vexmoor/requests/example.yaml");
    EXPECT_EQ(example,
              "name: Example Request\n"
              "method: GET\n"
              "endpoint: /health\n"
              "auth: skip\n"
              "validate:\n"
              "  status: 200");
    // The six lines take 22 + 12 + 18 + 11 + 10 + 13 bytes, with no trailing newline, which gives
    // 86.
    EXPECT_EQ(example.size(), 86u);
    EXPECT_EQ(read_file(project / ".env.example"),
              "# Example environment file\n"
              "# Copy this to .env and fill in your actual credentials\n"
              "USERNAME=your_username\n"
              "PASSWORD=your_password");
    // Only the example is written; the real .env is left for the user to create.
    EXPECT_FALSE(fs::exists(project / ".env"));
}

TEST(InitEndToEnd, NameAndUrlAreWrittenAsGiven) {
    TempDir dir;
    const auto result =
        run_vexmoor({"init", "-n", "shop", "-u", "http://127.0.0.1:8080", "-d", dir.path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(read_file(dir.path() / ".vexmoor/config.yaml")
                    .starts_with("name: shop\nbase_url: http://127.0.0.1:8080\ntimeout: 30\n"));
}

TEST(InitEndToEnd, NamesThatYamlWouldMisreadSurviveTheRoundTrip) {
    TempDir dir;
    // Unquoted, a: b would parse as a mapping and #x as a comment, so init has to quote both.
    const auto result = run_vexmoor({"init", "-n", "a: b", "-u", "#x", "-d", dir.path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(
        read_file(dir.path() / ".vexmoor/config.yaml").starts_with("name: \"a: b\"\nbase_url: \"#x\"\n"));
    // Reading the project back through validate proves the quoted values come out exactly as
    // given.
    const auto report = run_vexmoor({"validate", "-d", dir.path().string()}, plain_output());
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_TRUE(report.out.starts_with("✓ Project configuration\n  Name: a: b\n  Base URL: #x\n"))
        << report.out;
}

TEST(InitEndToEnd, ColourOnlyWhenForced) {
    TempDir dir;
    ProcessOptions forced = plain_output();
    forced.env["CLICOLOR_FORCE"] = "1";
    const auto result = run_vexmoor({"init", "-d", dir.path().string()}, forced);
    ASSERT_EQ(result.status, 0) << result.err;
    // Forcing colour wraps the first line in escape sequences even though the output is captured.
    EXPECT_TRUE(result.out.starts_with("\x1b[32m✓ Project initialized successfully!\x1b[0m\n")) << result.out;
}

TEST(InitEndToEnd, RefusesAnExistingVexmoorEntry) {
    TempDir dir;
    ASSERT_EQ(run_vexmoor({"init", "-d", dir.path().string()}).status, 0);
    // Marks the config so the test can tell whether the second init rewrote it.
    dir.write(".vexmoor/config.yaml", "name: edited");
    const auto again = run_vexmoor({"init", "-n", "other", "-d", dir.path().string()}, plain_output());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(
        again.err,
        "✗ Configuration error: Project already initialized. Remove .vexmoor directory to reinitialize.\n");
    EXPECT_EQ(read_file(dir.path() / ".vexmoor/config.yaml"), "name: edited");

    TempDir plain_file;
    // A plain file named .vexmoor also counts as an existing entry, and init writes nothing
    // alongside it.
    plain_file.write(".vexmoor", "not a directory");
    const auto refused = run_vexmoor({"init", "-d", plain_file.path().string()}, plain_output());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Project already initialized"), std::string::npos);
    EXPECT_FALSE(fs::exists(plain_file.path() / ".env.example"));
}

// Every entry under `dir`, as paths relative to it, sorted.
std::vector<std::string> tree_of(const fs::path& dir) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        entries.push_back(fs::relative(entry.path(), dir).string());
    // recursive_directory_iterator gives no fixed order, so sorting makes two listings comparable.
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(InitEndToEnd, AFailureOnTheWayNamesThePathAndLeavesNothingOfItsOwn) {
    struct FailureCase {
        const char* label;
        std::vector<std::string> before;  // files written first, with their directories
        std::string project;              // relative to the temporary directory
        std::string shell_setup;          // run before the binary starts
        std::string failed_path;          // named in the error, relative to the temporary directory
        // The operating system's message, printed after the failed path.
        std::string reason;
    };
    // Each case makes init fail at a different point: creating .vexmoor under a file, writing the
    // first file, and writing the last file, .env.example.
    const FailureCase cases[] = {
        {"a parent that is a file",
         {"file"},
         "file/project",
         "",
         "file/project/.vexmoor",
         "Not a directory (os error 20)"},
        // No file may grow beyond 0 blocks: the directories are made, the first file is refused.
        {"files refused in directories it made",
         {},
         "new/project",
         "trap '' XFSZ; ulimit -f 0;",
         "new/project/.vexmoor/config.yaml",
         "File too large (os error 27)"},
        {"the last file refused",
         {"project/.env", "project/.env.example/notes"},
         "project",
         "",
         "project/.env.example",
         "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Files listed in before are written first, so the test can check that init removes only
        // what it made itself.
        for (const auto& file : c.before) dir.write(file, "kept");
        const auto before = tree_of(dir.path());
        // The shell applies the case's setup and then execs the binary, with $0 as the binary and
        // $1 as the project path, so the limits carry over. Ignoring SIGXFSZ makes the zero-size
        // file limit show up as a failed write rather than a killed process.
        const auto result = run_process({"/bin/sh", "-c", c.shell_setup + " exec \"$0\" init -d \"$1\"",
                                         vexmoor_binary(), (dir.path() / c.project).string()},
                                        plain_output());
        EXPECT_EQ(result.status, 1) << c.label;
        EXPECT_EQ(result.err, "✗ IO error: " + (dir.path() / c.failed_path).string() + ": " + c.reason + "\n")
            << c.label;
        EXPECT_EQ(result.out, "") << c.label;
        // The tree must match the listing taken before the run, so every directory and file init
        // created on the way has been removed.
        EXPECT_EQ(tree_of(dir.path()), before) << c.label;
        for (const auto& file : c.before) EXPECT_EQ(read_file(dir.path() / file), "kept") << c.label;
    }
}

TEST(InitEndToEnd, RelativeDirIsTakenFromTheCurrentDirectory) {
    TempDir dir;
    ProcessOptions options = plain_output();
    options.cwd = dir.path();
    // With cwd set to the temporary directory, the relative sub resolves beneath it, and the later
    // run without --dir initialises the temporary directory itself.
    ASSERT_EQ(run_vexmoor({"init", "--dir", "sub"}, options).status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "sub/.vexmoor/auth.yaml"));
    ASSERT_EQ(run_vexmoor({"init"}, options).status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / ".env.example"));
}

TEST(InitEndToEnd, AnExistingEnvExampleIsReplacedNeverWhatItLinksTo) {
    constexpr const char* starter_env_example =
        "# Example environment file\n"
        "# Copy this to .env and fill in your actual credentials\n"
        "USERNAME=your_username\n"
        "PASSWORD=your_password";
    // The four shapes an existing .env.example can take: a regular file, a relative link to .env,
    // a link to an outside file, and a link to an outside path that does not exist.
    enum class Entry { PlainFile, LinkToDotEnv, LinkOutside, DanglingLinkOutside };
    for (const Entry entry :
         {Entry::PlainFile, Entry::LinkToDotEnv, Entry::LinkOutside, Entry::DanglingLinkOutside}) {
        SCOPED_TRACE(static_cast<int>(entry));
        TempDir outside;
        TempDir dir;
        const fs::path project = dir.path() / "project";
        const fs::path env_example = project / ".env.example";
        dir.write("project/.env", "PASSWORD=secret\n");
        const fs::path outside_file = outside.path() / "notes.txt";
        switch (entry) {
            case Entry::PlainFile:
                dir.write("project/.env.example", "old example\n");
                break;
            case Entry::LinkToDotEnv:
                // The link target is relative, so it resolves inside the project directory and
                // points at its .env.
                fs::create_symlink(".env", env_example);
                break;
            case Entry::LinkOutside:
                outside.write("notes.txt", "mine\n");
                fs::create_symlink(outside_file, env_example);
                break;
            case Entry::DanglingLinkOutside:
                fs::create_symlink(outside_file, env_example);
                break;
        }
        const auto result = run_vexmoor({"init", "-d", project.string()}, plain_output());
        ASSERT_EQ(result.status, 0) << result.err;
        // In every case init replaces the entry itself with a regular file instead of writing
        // through the link.
        EXPECT_FALSE(fs::is_symlink(env_example));
        EXPECT_EQ(read_file(env_example), starter_env_example);
        EXPECT_EQ(read_file(project / ".env"), "PASSWORD=secret\n");
        // The outside file exists afterwards only where the test created it; following the
        // dangling link would have created it.
        EXPECT_EQ(fs::exists(outside_file), entry == Entry::LinkOutside);
        if (entry == Entry::LinkOutside) {
            EXPECT_EQ(read_file(outside_file), "mine\n");
        }
    }
}

}  // namespace
}  // namespace vexmoor::testing
