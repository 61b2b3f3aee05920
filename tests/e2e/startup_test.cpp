/*
 * End-to-end checks of how the vexmoor executable starts, logs and fails. They look at its exit
 * status and the exact text on standard output and standard error. Many tests run it through
 * /bin/sh so the shell can first set up a process state: a deleted working directory, an output
 * that cannot be written, or closed descriptors. The shell passes the binary as $0 and the command
 * as $@. Each test starts from plain_output() and changes only the variables it needs. The
 * LoggingProject fixture writes a project whose one request makes the executor log, and the
 * logging tests read those lines.
 */
#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

// With plain output the error line has no escape codes. CLICOLOR_FORCE=1 turns colour on, and then
// only the ✗ mark is wrapped in red (31) and a reset while the message stays plain. Standard
// output stays empty either way.
TEST(StartupEndToEnd, CommandErrorIsOneRedLineAndStatus1) {
    TempDir dir;
    const auto plain = run_vexmoor({"validate", "-d", dir.path().string()}, plain_output());
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "✗ Project not initialized. Run 'vexmoor init' first.\n");

    // The error line follows standard output's colour decision.
    ProcessOptions forced = plain_output();
    forced.env["CLICOLOR_FORCE"] = "1";
    const auto coloured = run_vexmoor({"validate", "-d", dir.path().string()}, forced);
    EXPECT_EQ(coloured.err, "\x1b[31m✗\x1b[0m Project not initialized. Run 'vexmoor init' first.\n");
}

TEST(StartupEndToEnd, DeletedCurrentDirectory) {
    TempDir dir;
    const auto gone = dir.path() / "gone";
    std::filesystem::create_directory(gone);
    // The shell enters `gone`, removes it, and then execs vexmoor. vexmoor therefore starts in a
    // working directory that no longer exists.
    const std::string script =
        "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && exec \"$0\" \"$@\"";

    const auto without_dir =
        run_process({"/bin/sh", "-c", script, vexmoor_binary(), "validate"}, plain_output());
    // Without --dir, validate has to ask for the current directory. The message must carry both
    // vexmoor's own words and the system's text for the failure.
    EXPECT_NE(without_dir.status, 0);
    EXPECT_NE(without_dir.err.find("Failed to get current directory"), std::string::npos) << without_dir.err;
    EXPECT_NE(without_dir.err.find("No such file or directory"), std::string::npos) << without_dir.err;

    // With --dir the current directory is never asked for.
    std::filesystem::create_directory(gone);
    // `gone` is made again above because the first script removed it, and the script has to cd
    // into it before it can remove it.
    const auto project = dir.path() / "project";
    const auto with_dir = run_process(
        {"/bin/sh", "-c", script, vexmoor_binary(), "init", "--dir", project.string()}, plain_output());
    // Success, plus the .vexmoor directory under the absolute --dir path, shows that init worked
    // only from that path.
    EXPECT_EQ(with_dir.status, 0) << with_dir.err;
    EXPECT_TRUE(std::filesystem::exists(project / ".vexmoor"));
}

// Redirected to /dev/full, every write to standard output fails with "No space left on device".
// init must turn that failure into the usual one-line IO error and status 1.
TEST(StartupEndToEnd, FailedWritesOfStandardOutputAreIoErrors) {
    TempDir full;
    const auto result = run_process({"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", vexmoor_binary(),
                                     "init", "-d", full.path().string()},
                                    plain_output());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "✗ IO error: No space left on device (os error 28)\n");

    // A reader that has gone away: the write reports EPIPE instead of the
    // process dying of SIGPIPE.
    TempDir piped;
    // `| true` exits at once, so after the 0.3 s sleep vexmoor writes into a pipe with no reader.
    // The echo in the same brace group then puts its exit status on standard error, which is still
    // captured.
    const auto broken =
        run_process({"/bin/sh", "-c", "{ sleep 0.3; \"$0\" \"$@\"; echo status=$? >&2; } | true",
                     vexmoor_binary(), "init", "-d", piped.path().string()},
                    plain_output());
    EXPECT_EQ(broken.err, "✗ IO error: Broken pipe (os error 32)\nstatus=1\n");
}

// With 2>&- the error message has nowhere to go, but the shell must still see status 1.
TEST(StartupEndToEnd, ClosedStandardErrorStillGivesAFailureStatus) {
    TempDir dir;
    const auto result = run_process({"/bin/sh", "-c", "\"$0\" \"$@\" 2>&-; echo status=$?", vexmoor_binary(),
                                     "validate", "-d", dir.path().string()},
                                    plain_output());
    EXPECT_EQ(result.out, "status=1\n");
}

// A closed standard descriptor must not be taken over by a socket: the log
// lines and the run's output would be written into the API connection.
TEST(StartupEndToEnd, ClosedStandardStreamsNeverReachTheApiConnection) {
    HttpServer server;
    server.route("GET", "/health", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"ok":true})");
    });
    server.start();
    TempDir dir;
    dir.write(".vexmoor/config.yaml", "name: p\nbase_url: " + server.url() + "\ntimeout: 5\n");
    dir.write(".vexmoor/requests/one.yaml",
              "name: one\nendpoint: /health\nauth: skip\nvalidate:\n  status: 200\n");
    // <&- >&- 2>&- closes all three standard descriptors before the exec. A newly opened
    // descriptor takes the lowest free number, so a socket opened then could become 0, 1 or 2, and
    // --verbose log lines would go into it. status=0 shows the request still passed its status-200
    // check.
    const auto result = run_process({"/bin/sh", "-c", "\"$0\" \"$@\" <&- >&- 2>&-; echo status=$?",
                                     vexmoor_binary(), "--verbose", "run", "--dir", dir.path().string()},
                                    plain_output());
    EXPECT_EQ(result.out, "status=0\n");
    const auto requests = server.requests();
    // Exactly one clean GET with no body, no DEBUG text in any header and a single connection
    // means nothing else was written to the socket.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/health");
    EXPECT_EQ(requests[0].body, "");
    for (const auto& [name, value] : requests[0].headers) {
        EXPECT_EQ(name.find("DEBUG"), std::string::npos) << name;
        EXPECT_EQ(value.find("DEBUG"), std::string::npos) << value;
    }
    EXPECT_EQ(server.connections(), 1u);
}

// A project whose one request goes nowhere: enough for the executor to log.
class LoggingProject : public ::testing::Test {
protected:
    void SetUp() override {
        // The base URL is port 1 on the loopback address with a 2 second timeout. The run's one
        // request aims there, and the tests below still expect status 0.
        dir_.write(".vexmoor/config.yaml", "name: p\nbase_url: http://127.0.0.1:1\ntimeout: 2\n");
        dir_.write(".vexmoor/requests/one.yaml", "name: one\nendpoint: /x\nauth: skip\n");
    }

    // `filter` and `no_color` are passed as the VEXMOOR_LOG and NO_COLOR entries of the child's
    // environment. --verbose is added after the other arguments.
    ProcessResult run(std::optional<std::string> filter, bool verbose,
                      std::optional<std::string> no_color = {}) {
        ProcessOptions options = plain_output();
        options.env["VEXMOOR_LOG"] = std::move(filter);
        options.env["NO_COLOR"] = std::move(no_color);
        std::vector<std::string> args{"run", "--dir", dir_.path().string()};
        if (verbose) args.push_back("--verbose");
        return run_vexmoor(args, options);
    }

    TempDir dir_;
};

TEST_F(LoggingProject, FilterComesFromTheVariableWhenValid) {
    struct Case {
        std::optional<std::string> filter;
        bool verbose;
        bool debug_lines;
    };
    // Each case gives VEXMOOR_LOG, --verbose, and whether standard error must open with a DEBUG
    // line. When the variable is unset, --verbose decides. A valid filter overrides --verbose in
    // both directions.
    const Case cases[] = {
        {std::nullopt, false, false},   {std::nullopt, true, true},
        {"vexmoor=warn", true, false},                                 // the variable wins over --verbose
        {"vexmoor=debug", false, true}, {"vexmoor=loud", true, true},  // not a filter: the built-in one
        {"vexmoor=loud", false, false}, {"debug", false, true},
        {"off", true, false},           {"vexmoor", false, true},  // a bare target shows its every level
    };
    for (const auto& c : cases) {
        const auto result = run(c.filter, c.verbose, "1");
        EXPECT_EQ(result.status, 0) << result.err;
        // A result of 0 means the very first byte of standard error starts a DEBUG line.
        // NO_COLOR=1 keeps escape codes from coming before it.
        EXPECT_EQ(result.err.find("DEBUG "), c.debug_lines ? 0u : std::string::npos)
            << c.filter.value_or("(unset)") << (c.verbose ? " --verbose" : "") << "\n"
            << result.err;
    }
}

// An empty VEXMOOR_LOG counts as a valid filter that enables nothing, unlike "vexmoor=loud". So it
// beats --verbose and standard error stays empty.
TEST_F(LoggingProject, EmptyFilterLogsNothingEvenWhenVerbose) {
    const auto result = run(std::string(""), true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

TEST_F(LoggingProject, CompactLinesColouredUnlessNoColor) {
    const auto plain = run(std::nullopt, true, "1");
    ASSERT_NE(plain.err, "");
    std::size_t start = 0;
    // Walks standard error one newline at a time. Every line must be a compact DEBUG record with
    // no module target and no escape codes.
    while (start < plain.err.size()) {
        const std::size_t end = plain.err.find('\n', start);
        const std::string line = plain.err.substr(start, end - start);
        EXPECT_TRUE(line.starts_with("DEBUG ")) << line;
        EXPECT_EQ(line.find("vexmoor::"), std::string::npos) << line;  // no target
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        start = end + 1;
    }
    // Colours do not depend on standard error being a terminal; an empty
    // NO_COLOR does not turn them off.
    for (const std::optional<std::string>& no_color :
         {std::optional<std::string>{}, std::optional<std::string>("")}) {
        // Standard error is a pipe here, yet with NO_COLOR unset or set to the empty string the
        // output must still begin with an escape sequence.
        const auto coloured = run(std::nullopt, true, no_color);
        EXPECT_TRUE(coloured.err.starts_with("\x1b[")) << coloured.err;
    }
}

// A user's locale with a decimal comma must not change how numbers in the
// project are read: 1.5 in a filter stays one and a half.
TEST(StartupEndToEnd, NumbersReadTheSameInADecimalCommaLocale) {
    TempDir dir;
    const auto locales = dir.path() / "locales";
    std::filesystem::create_directory(locales);
    // localedef compiles a de_DE UTF-8 locale into the temporary directory, so nothing has to be
    // installed system-wide. 2>&1 puts its messages into `out` for the skip reason.
    const auto built = run_process(
        {"/bin/sh", "-c", "localedef -i de_DE -f UTF-8 \"$0\" 2>&1", (locales / "de_DE.UTF-8").string()});
    if (built.status != 0) GTEST_SKIP() << "no de_DE locale can be built here: " << built.out;

    HttpServer server;
    server.route("GET", "/number", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"x":1.5})", "application/json");
    });
    server.start();
    const auto project = dir.path() / "project";
    dir.write("project/.vexmoor/config.yaml", "name: p\nbase_url: " + server.url() + "\n");
    // The filter `$[?@ == 1.5]` matches the body's 1.5 only if the project text is read with a
    // decimal point. The exists check, and so the one passed request, depend on that.
    dir.write("project/.vexmoor/requests/n.yaml",
              "name: n\nendpoint: /number\nvalidate:\n  body:\n    - path: \"$[?@ == 1.5]\"\n"
              "      operator: exists\n");

    ProcessOptions german = plain_output();
    // LOCPATH makes the C library look in the temporary directory for the locale named by LC_ALL.
    german.env["LOCPATH"] = locales.string();
    german.env["LC_ALL"] = "de_DE.UTF-8";
    // glibc keeps the split LOCPATH for the life of the process.
    german.env["ASAN_OPTIONS"] = "detect_leaks=0";
    const auto result = run_vexmoor({"run", "-d", project.string()}, german);
    EXPECT_EQ(result.status, 0) << result.err;
    // "Passed:   1" in the run summary is the proof that the filter matched.
    EXPECT_NE(result.out.find("Passed:   1"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace vexmoor::testing
