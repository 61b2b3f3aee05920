#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/network_guard.hpp"
#include "support/support.hpp"
#include "support/tmux.hpp"

namespace vexmoor::testing {
namespace {

TEST(ProcessRunner, AHungChildIsKilledWithEverythingItStartedAndFailsTheTest) {
    TempDir dir;
    const auto marker = dir.path() / "survivor";
    ProcessOptions options;
    options.timeout_seconds = 1;
    const auto started = std::chrono::steady_clock::now();
    ProcessResult result;
    // The background job keeps the output pipe open, as a stray server would.
    EXPECT_NONFATAL_FAILURE(
        result = run_process({"/bin/sh", "-c", "(sleep 2; echo alive > \"$0\") & sleep 60", marker.string()},
                             options),
        "ran past its deadline of 1 s; its process group was killed");
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    std::this_thread::sleep_until(started + std::chrono::seconds(3));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the background job outlived the deadline";
}

// How the fixture server is stopped: a child that ignores SIGTERM is killed.
TEST(ProcessRunner, AChildThatOutlastsItsGraceIsKilledAndFailsTheTest) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    ChildProcess child({"/bin/sh", "-c", "trap '' TERM; echo ready; exec sleep 60"}, child_environment({}),
                       std::nullopt, {-1, ready[1], -1, -1});
    ::close(ready[1]);
    char buffer[8];
    ASSERT_GT(::read(ready[0], buffer, sizeof buffer), 0);
    ::close(ready[0]);

    child.signal_group(SIGTERM);
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = child.wait_at_most(std::chrono::milliseconds(200), "the stubborn child"),
                            "the stubborn child did not end within 200 ms; its process group was killed");
    EXPECT_EQ(status, -1);
}

struct StreamPlacement {
    std::string name;
    std::set<StandardStream> on_terminal;
    std::string out;
    std::string err;
    std::string terminal;
};

class ProcessRunnerTerminal : public ::testing::TestWithParam<StreamPlacement> {};

// Each stream sits where it was asked to, and what the child writes there arrives.
TEST_P(ProcessRunnerTerminal, PutsTheChosenStreamsOnOneTerminal) {
    ProcessOptions options;
    options.on_terminal = GetParam().on_terminal;
    const auto result = run_process({"/bin/sh", "-c",
                                     "t=; for fd in 0 1 2; do [ -t $fd ] && t=$t$fd; done; "
                                     "echo out:$t; echo err:$t >&2"},
                                    options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.terminal, GetParam().terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ProcessRunnerTerminal,
    ::testing::Values(StreamPlacement{"none", {}, "out:\n", "err:\n", ""},
                      StreamPlacement{"output", {StandardStream::output}, "", "err:1\n", "out:1\r\n"},
                      StreamPlacement{"error", {StandardStream::error}, "out:2\n", "", "err:2\r\n"},
                      StreamPlacement{"input", {StandardStream::input}, "out:0\n", "err:0\n", ""},
                      StreamPlacement{"all",
                                      {StandardStream::input, StandardStream::output, StandardStream::error},
                                      "",
                                      "",
                                      "out:012\r\nerr:012\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(ProcessRunner, TheTerminalIsTheChildsControllingTerminalWithTheGivenSize) {
    ProcessOptions options;
    options.on_terminal = {StandardStream::output};
    options.terminal_size = {100, 30};
    const auto result = run_process({"/bin/sh", "-c", "stty size < /dev/tty"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.terminal, "30 100\r\n");
}

TEST(ProcessRunner, ReadsEverythingAChildWritesBeforeItExits) {
    ProcessOptions options;
    options.on_terminal = {StandardStream::output};
    const auto result = run_process({"/bin/sh", "-c", "head -c 1048576 /dev/zero | tr '\\0' x"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.terminal, std::string(1048576, 'x'));
}

// The input is fed while the output is read: a child that answers before it
// has read everything cannot block the run.
TEST(ProcessRunner, FeedsLargeInputWhileReading) {
    ProcessOptions options;
    options.stdin_text = std::string(1048576, 'y');
    const auto echoed = run_process({"/bin/cat"}, options);
    EXPECT_EQ(echoed.status, 0);
    EXPECT_EQ(echoed.out.size(), options.stdin_text.size());
    EXPECT_EQ(echoed.out, options.stdin_text);

    // A child that leaves without reading is no failure of the run.
    const auto ignored = run_process({"/bin/sh", "-c", "exit 3"}, options);
    EXPECT_EQ(ignored.status, 3);

    options.stdin_text = "hello\n";
    options.on_terminal = {StandardStream::input, StandardStream::output};
    const auto typed = run_process({"/bin/sh", "-c", "read line; echo got:$line"}, options);
    EXPECT_EQ(typed.status, 0);
    EXPECT_NE(typed.terminal.find("got:hello\r\n"), std::string::npos) << typed.terminal;
}

TEST(ProcessRunner, FindsAProgramOnThePathAndReportsOneThatIsMissing) {
    EXPECT_EQ(run_process({"sh", "-c", "echo found"}).out, "found\n");
    EXPECT_EQ(run_process({"vexmoor-no-such-program"}).status, 127);
    EXPECT_EQ(run_process({"/bin/sh", "-c", "kill -9 $$"}).status, -1);
}

// Ignored signals survive exec: a child of a test process that ignores
// SIGPIPE would see write errors where a user's shell sees a quiet exit.
TEST(ProcessRunner, ChildStartsWithDefaultSignalHandling) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const auto result = run_process({"/bin/sh", "-c", "yes | head -c 1 > /dev/null"});
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

const char* const print_proxies =
    "echo \"${https_proxy-unset} ${HTTPS_PROXY-unset} ${http_proxy-unset} "
    "${all_proxy-unset} ${NO_PROXY-unset}\"";

TEST(ProcessRunner, EveryChildGetsTheNetworkGuardAsProxyInPlaceOfTheDevelopersOwn) {
    const ScopedEnv developers_proxy("https_proxy", "http://proxy.example.invalid:3128");
    const auto guard = network_guard().proxy_url();
    EXPECT_EQ(run_process({"/bin/sh", "-c", print_proxies}).out,
              guard + " " + guard + " " + guard + " " + guard + " 127.0.0.1,localhost,::1\n");
}

// libcurl prefers the lower-case https_proxy: were the guard's left in place,
// a test's own HTTPS_PROXY would never be used.
TEST(ProcessRunner, ATestsOwnProxyVariableReplacesEveryOneOfTheGuards) {
    ProcessOptions options;
    options.env = {{"HTTPS_PROXY", "http://127.0.0.1:3128"}};
    EXPECT_EQ(run_process({"/bin/sh", "-c", print_proxies}, options).out,
              "unset http://127.0.0.1:3128 unset unset unset\n");
}

// A test runner ends a test that ran out of time by killing it with its
// children; a tmux server that had made itself a daemon would stay, and the
// program in it with it.
TEST(TmuxSession, TheServerIsTheTestsOwnChildAndTheProgramEndsWithIt) {
    pid_t server = -1;
    pid_t program = -1;
    {
        const TmuxSession session(40, 10, {"/bin/sleep", "600"}, {});
        server = session.server_pid();
        const auto status = process_status(server);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->parent, ::getpid());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((program = session.program_pid()) <= 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(program, 0);
    }
    EXPECT_FALSE(process_running(server));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (process_running(program) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(process_running(program)) << "the program outlived its terminal";
}

}  // namespace
}  // namespace vexmoor::testing
