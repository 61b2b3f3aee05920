/*
 * Checks the App's run setup with the App built from a directory and a Verbosity value. It covers
 * variable precedence among project, process environment and .env, and the output mode by terminal
 * and verbosity. It also covers how request files are resolved, ordered and reported missing. Each
 * test uses its own TempDir, while RedirectedStdout and ScopedEnv change process-wide state for a
 * single scope.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/support.hpp"

namespace vexmoor::app {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Expected winners follow project over process over .env: ALL reads "project", ENV "process", FILE
// "dotenv", and OWN, set only by the project, "project".
TEST(BuildRunVariables, ProjectOverEnvironmentOverDotEnv) {
    TempDir dir;
    dir.write(".env", "VEXMOOR_T_ALL=dotenv\nVEXMOOR_T_ENV=dotenv\nVEXMOOR_T_FILE=dotenv\n");
    ScopedEnv all("VEXMOOR_T_ALL", "process");
    ScopedEnv env("VEXMOOR_T_ENV", "process");
    config::ProjectConfig project;
    project.variables = {{"VEXMOOR_T_ALL", "project"}, {"VEXMOOR_T_OWN", "project"}};

    const request::Variables variables = App(dir.path(), Verbosity::Quiet).build_run_variables(project);
    EXPECT_EQ(variables.at("VEXMOOR_T_ALL"), "project");
    EXPECT_EQ(variables.at("VEXMOOR_T_ENV"), "process");
    EXPECT_EQ(variables.at("VEXMOOR_T_FILE"), "dotenv");
    EXPECT_EQ(variables.at("VEXMOOR_T_OWN"), "project");
}

// Points standard output somewhere else for one scope.
class RedirectedStdout {
public:
    // Keeps a duplicate of the original standard output in saved_ before replacing descriptor 1
    // with the opened file, whose own descriptor is then closed because descriptor 1 now shares
    // it.
    explicit RedirectedStdout(const char* path) : saved_(::dup(STDOUT_FILENO)) {
        const int fd = ::open(path, O_WRONLY | O_NOCTTY);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // Puts the original standard output back when the scope ends, so later tests write where they
    // started.
    ~RedirectedStdout() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

TEST(RunOutputMode, PlainUnlessATerminalWithoutVerbose) {
    // /dev/null is not a terminal, so the mode is Plain whatever the verbosity.
    RedirectedStdout to_null("/dev/null");
    EXPECT_EQ(App("p", Verbosity::Quiet).run_output_mode(), RunOutputMode::Plain);
    EXPECT_EQ(App("p", Verbosity::Verbose).run_output_mode(), RunOutputMode::Plain);
}

TEST(RunOutputMode, TerminalDecidesWithoutVerbose) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt and unlockpt succeed; where any step fails
    // the test is skipped instead of failing.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    {
        // Standard output goes to the slave only within this block, which closes before the master
        // does.
        RedirectedStdout to_terminal(::ptsname(master));
        // A terminal gives FullScreen unless Verbosity::Verbose asks for Plain.
        EXPECT_EQ(App("p", Verbosity::Quiet).run_output_mode(), RunOutputMode::FullScreen);
        EXPECT_EQ(App("p", Verbosity::Verbose).run_output_mode(), RunOutputMode::Plain);
    }
    ::close(master);
}

TEST(LoadRequestFromFile, MissingFileNamesItAsTyped) {
    TempDir dir;
    // The message echoes each path exactly as typed, including the absolute one, not a path
    // resolved against the project.
    for (const std::string typed :
         {"missing.yaml", ".vexmoor/requests/missing.yaml", "/nonexistent/x.yaml"}) {
        auto loaded = load_request_from_file(dir.path(), typed);
        ASSERT_FALSE(loaded) << typed;
        EXPECT_EQ(loaded.error().message(), "Configuration error: Request file not found: " + typed);
    }
}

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
    // Relative names, with or without the .vexmoor/requests prefix, start at the project
    // directory; absolute ones are used unchanged.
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
    App app(dir.path(), Verbosity::Quiet);
    // No requests directory is needed when files are named.
    auto loaded = app.load_selected_requests({"b.yaml", "a.yaml", "b.yaml"});
    ASSERT_TRUE(loaded) << loaded.error().message();
    // Three entries for three names: the repeated b.yaml is loaded again in its place.
    ASSERT_EQ(loaded->size(), 3u);
    EXPECT_EQ((*loaded)[0].name, "zeta");
    EXPECT_EQ((*loaded)[1].name, "alpha");
    EXPECT_EQ((*loaded)[2].name, "zeta");
}

TEST(LoadSelectedRequests, WithoutNamesTheRequestsDirectorySortedByName) {
    TempDir dir;
    App app(dir.path(), Verbosity::Quiet);
    // Without file names the requests directory is required, and the error gives its full path.
    auto missing = app.load_selected_requests({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Configuration error: Requests directory not found: " +
                                             (dir.path() / ".vexmoor/requests").string());

    dir.write(".vexmoor/requests/b.yaml", "name: zeta\nendpoint: /b\n");
    dir.write(".vexmoor/requests/a.yml", "name: alpha\nendpoint: /a\n");
    // Both extensions are picked up, and alpha from a.yml comes before zeta from b.yaml.
    auto loaded = app.load_selected_requests({});
    ASSERT_TRUE(loaded) << loaded.error().message();
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[0].name, "alpha");
    EXPECT_EQ((*loaded)[1].name, "zeta");
}

TEST(LoadSelectedRequests, FirstMissingFileStopsTheList) {
    TempDir dir;
    App app(dir.path(), Verbosity::Quiet);
    dir.write("second.yaml", "name: [");  // never read: it would fail differently
    // Only the first missing name is reported; the remaining names are not checked.
    auto loaded = app.load_selected_requests({"first.yaml", "second.yaml"});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Configuration error: Request file not found: first.yaml");
}

}  // namespace
}  // namespace vexmoor::app
