/*
 * Exercises the App object's project loading and run setup against scratch directories. It covers
 * reading the two YAML files under .vexmoor, merging run variables from three sources, choosing
 * the run output mode from whether standard output is a terminal, and resolving request files.
 * Each test builds an App on its own TempDir path. The only state the tests share is the process's
 * standard output and environment, which RedirectedStdout and ScopedEnv change for one scope.
 * Failures are checked through the returned error's kind or its full message text.
 */
#include "app/app.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::app {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* project_yaml = "name: shop\nbase_url: http://127.0.0.1:1\ntimeout: 5\n";
constexpr const char* auth_yaml = "type: api_key\nlogin:\n  endpoint: /login\n";

TEST(LoadConfig, WithoutVexmoorTheProjectIsNotInitialized) {
    TempDir dir;
    App app{.project_dir = dir.path()};
    // A directory with no .vexmoor entry at all is reported as ProjectNotInitialized rather than
    // as a missing file.
    auto loaded = app.load_config();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ErrorKind::ProjectNotInitialized);
}

TEST(LoadConfig, MissingFilesAreNoError) {
    TempDir empty;
    std::filesystem::create_directory(empty.path() / ".vexmoor");
    TempDir plain_file;
    plain_file.write(".vexmoor", "a file, not a directory");
    // Both an empty .vexmoor directory and a .vexmoor that is a plain file load successfully with
    // neither configuration set, so absent config.yaml and auth.yaml are not errors.
    for (const TempDir* dir : {&empty, &plain_file}) {
        App app{.project_dir = dir->path()};
        ASSERT_TRUE(app.load_config()) << dir->path();
        EXPECT_FALSE(app.project_config);
        EXPECT_FALSE(app.auth_config);
    }
}

TEST(LoadConfig, ReadsBothFiles) {
    TempDir dir;
    dir.write(".vexmoor/config.yaml", project_yaml);
    dir.write(".vexmoor/auth.yaml", auth_yaml);
    App app{.project_dir = dir.path()};
    ASSERT_TRUE(app.load_config());
    ASSERT_TRUE(app.project_config);
    EXPECT_EQ(app.project_config->name, "shop");
    // The YAML number 5 arrives as an unsigned timeout, hence the 5u literal.
    EXPECT_EQ(app.project_config->timeout, 5u);
    ASSERT_TRUE(app.auth_config);
    EXPECT_EQ(app.auth_config->type, config::AuthType::ApiKey);
    EXPECT_EQ(app.auth_config->login.endpoint, "/login");
}

TEST(LoadConfig, AnInvalidFileStopsTheLoad) {
    TempDir broken_project;
    // "name: [" is an unterminated flow sequence, so the project file fails with a Yaml error, and
    // auth_config stays empty although auth.yaml here is valid.
    broken_project.write(".vexmoor/config.yaml", "name: [");
    broken_project.write(".vexmoor/auth.yaml", auth_yaml);
    App first{.project_dir = broken_project.path()};
    auto failed = first.load_config();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Yaml);
    EXPECT_FALSE(first.project_config);
    EXPECT_FALSE(first.auth_config);

    // The project configuration read before a broken auth.yaml stays.
    TempDir broken_auth;
    broken_auth.write(".vexmoor/config.yaml", project_yaml);
    // An empty auth.yaml fails too; the exact message text is compared, so any change to the
    // parser's wording shows up here.
    broken_auth.write(".vexmoor/auth.yaml", "");
    App second{.project_dir = broken_auth.path()};
    auto auth_failed = second.load_config();
    ASSERT_FALSE(auth_failed);
    EXPECT_EQ(auth_failed.error().message(), "YAML parsing error: EOF while parsing a value");
    ASSERT_TRUE(second.project_config);
    EXPECT_EQ(second.project_config->name, "shop");
    EXPECT_FALSE(second.auth_config);
}

// Precedence traced by key: VEXMOOR_T_ALL is in all three sources and the project value wins;
// VEXMOOR_T_ENV is in the environment and .env and the process value wins; VEXMOOR_T_FILE exists
// only in .env; VEXMOOR_T_OWN only in the project.
TEST(BuildRunVariables, ProjectOverEnvironmentOverDotEnv) {
    TempDir dir;
    dir.write(".env", "VEXMOOR_T_ALL=dotenv\nVEXMOOR_T_ENV=dotenv\nVEXMOOR_T_FILE=dotenv\n");
    // The assertions below rely on these values being in the process environment while the
    // ScopedEnv objects live, which spans the build_run_variables call.
    ScopedEnv all("VEXMOOR_T_ALL", "process");
    ScopedEnv env("VEXMOOR_T_ENV", "process");
    config::ProjectConfig project;
    project.variables = {{"VEXMOOR_T_ALL", "project"}, {"VEXMOOR_T_OWN", "project"}};

    const request::Variables variables = App{.project_dir = dir.path()}.build_run_variables(project);
    EXPECT_EQ(variables.at("VEXMOOR_T_ALL"), "project");
    EXPECT_EQ(variables.at("VEXMOOR_T_ENV"), "process");
    EXPECT_EQ(variables.at("VEXMOOR_T_FILE"), "dotenv");
    EXPECT_EQ(variables.at("VEXMOOR_T_OWN"), "project");
}

// Points standard output somewhere else for one scope.
class RedirectedStdout {
public:
    // saved_ duplicates the current standard output first so the destructor can put it back; the
    // opened descriptor is closed right after dup2 because descriptor 1 now refers to the same
    // open file.
    explicit RedirectedStdout(const char* path) : saved_(::dup(STDOUT_FILENO)) {
        const int fd = ::open(path, O_WRONLY | O_NOCTTY);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // Copies the saved descriptor back onto standard output, then releases the copy so no
    // descriptor leaks per scope.
    ~RedirectedStdout() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// run_output_mode can be called on a const App, so both output-mode tests share these two objects.
const App quiet{.project_dir = "p"};
const App verbose{.project_dir = "p", .verbose = true};

TEST(RunOutputMode, PlainUnlessATerminalWithoutVerbose) {
    // With standard output on /dev/null, which is not a terminal, both verbosities give Plain.
    RedirectedStdout to_null("/dev/null");
    EXPECT_EQ(quiet.run_output_mode(), RunOutputMode::Plain);
    EXPECT_EQ(verbose.run_output_mode(), RunOutputMode::Plain);
}

TEST(RunOutputMode, TerminalDecidesWithoutVerbose) {
    // Opens a pseudo-terminal master; grantpt and unlockpt must succeed before its slave, named by
    // ptsname, can be opened, and the test is skipped where any step fails.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    {
        // The inner block ends, restoring standard output and dropping the slave, before the
        // master is closed.
        RedirectedStdout to_terminal(::ptsname(master));
        // On a terminal only verbose forces Plain; quiet gets FullScreen.
        EXPECT_EQ(quiet.run_output_mode(), RunOutputMode::FullScreen);
        EXPECT_EQ(verbose.run_output_mode(), RunOutputMode::Plain);
    }
    ::close(master);
}

TEST(LoadRequestFromFile, MissingFileNamesItAsTyped) {
    TempDir dir;
    // Covers a bare name, a path under .vexmoor/requests and an absolute path; each error repeats
    // the string exactly as typed rather than a resolved path.
    for (const std::string typed :
         {"missing.yaml", ".vexmoor/requests/missing.yaml", "/nonexistent/x.yaml"}) {
        auto loaded = load_request_from_file(dir.path(), typed);
        ASSERT_FALSE(loaded) << typed;
        EXPECT_EQ(loaded.error().message(), "Configuration error: Request file not found: " + typed);
    }
}

// top.yaml and .vexmoor/requests/inner.yaml resolve against the project directory passed in, while
// the absolute path from another TempDir is used unchanged.
TEST(LoadRequestFromFile, RelativeNamesStartAtTheProjectDirectory) {
    TempDir project;
    project.write("top.yaml", "name: top\nendpoint: /t\n");
    project.write(".vexmoor/requests/inner.yaml", "name: inner\nendpoint: /i\n");
    TempDir elsewhere;
    const auto absolute = elsewhere.write("far.yaml", "name: far\nendpoint: /f\n");

    struct Case {
        std::string typed;
        const char* name;
    };
    for (const auto& c : {Case{"top.yaml", "top"}, Case{".vexmoor/requests/inner.yaml", "inner"},
                          Case{absolute.string(), "far"}}) {
        auto loaded = load_request_from_file(project.path(), c.typed);
        ASSERT_TRUE(loaded) << c.typed << ": " << loaded.error().message();
        EXPECT_EQ(loaded->name, c.name);
    }
    // A bare name is not looked for in requests/.
    EXPECT_FALSE(load_request_from_file(project.path(), "inner.yaml"));
}

TEST(LoadSelectedRequests, NamedFilesKeepCommandLineOrder) {
    TempDir dir;
    dir.write("b.yaml", "name: zeta\nendpoint: /b\n");
    dir.write("a.yaml", "name: alpha\nendpoint: /a\n");
    App app{.project_dir = dir.path()};
    // No requests directory is needed when files are named.
    auto loaded = app.load_selected_requests({"b.yaml", "a.yaml", "b.yaml"});
    ASSERT_TRUE(loaded) << loaded.error().message();
    // Naming b.yaml twice loads it twice, in place; names are not deduplicated.
    ASSERT_EQ(loaded->size(), 3u);
    EXPECT_EQ((*loaded)[0].name, "zeta");
    EXPECT_EQ((*loaded)[1].name, "alpha");
    EXPECT_EQ((*loaded)[2].name, "zeta");
}

// With no names, the missing-directory error gives the full project/.vexmoor/requests path; once
// files exist, both .yaml and .yml are read and results come back alpha before zeta.
TEST(LoadSelectedRequests, WithoutNamesTheRequestsDirectorySortedByName) {
    TempDir dir;
    App app{.project_dir = dir.path()};
    auto missing = app.load_selected_requests({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Configuration error: Requests directory not found: " +
                                             (dir.path() / ".vexmoor/requests").string());

    dir.write(".vexmoor/requests/b.yaml", "name: zeta\nendpoint: /b\n");
    dir.write(".vexmoor/requests/a.yml", "name: alpha\nendpoint: /a\n");
    auto loaded = app.load_selected_requests({});
    ASSERT_TRUE(loaded) << loaded.error().message();
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[0].name, "alpha");
    EXPECT_EQ((*loaded)[1].name, "zeta");
}

TEST(LoadSelectedRequests, FirstMissingFileStopsTheList) {
    TempDir dir;
    App app{.project_dir = dir.path()};
    dir.write("second.yaml", "name: [");  // never read: it would fail differently
    auto loaded = app.load_selected_requests({"first.yaml", "second.yaml"});
    // The error names only first.yaml, so the list fails on its first missing entry instead of
    // collecting every problem.
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Configuration error: Request file not found: first.yaml");
}

}  // namespace
}  // namespace vexmoor::app
