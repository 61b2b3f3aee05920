/*
 * Runs the built vexmoor binary's auth command end to end against a local login server and checks
 * exactly what reaches standard output and standard error. The AuthCommand fixture owns a started
 * fixture server and a temporary project. write_project must run before auth so the config points
 * at that server, the .env supplies the password and auth.yaml holds the login settings. Output is
 * compared after without_token masks the random token. The hostile-token test serves its own fixed
 * reply so it can compare bytes exactly.
 */
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

// The fixture server hands out a random token on every start.
std::string without_token(const std::string& text) {
    static const std::regex token("[0-9a-f]{32}");
    // Any run of 32 lowercase hex digits becomes <token>, so expected output is stable across
    // runs.
    return std::regex_replace(text, token, "<token>");
}

class AuthCommand : public ::testing::Test {
protected:
    void write_project(const std::string& login_extra, const std::string& password = "secret") {
        project.write(".vexmoor/config.yaml", "name: e2e\nbase_url: " + server.url() + "\n");
        project.write(".env", "DEMO_PASSWORD=" + password + "\n");
        // Extra lines are appended directly after fixture_login_yaml, so each must carry its own
        // two-space indent.
        project.write(".vexmoor/auth.yaml", fixture_login_yaml + login_extra);
    }
    ProcessResult auth(const std::vector<std::string>& args = {}, const ProcessOptions& options = {}) {
        std::vector<std::string> full{"auth", "--dir", project.path().string()};
        full.insert(full.end(), args.begin(), args.end());
        return run_vexmoor(full, options);
    }

    FixtureServerProcess server;
    TempDir project;
};

// One row of the parameterised test: the extra auth.yaml lines and the expected stdout with the
// token masked, while label names the generated test.
struct OutputCase {
    const char* label;
    std::string login_extra;
    std::string out;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.label; }

class AuthOutput : public AuthCommand, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(AuthOutput, PrintsTokenLifetimeAndHeader) {
    write_project(GetParam().login_extra);
    const auto result = auth();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(without_token(result.out), GetParam().out);
    EXPECT_EQ(result.err, "") << "no spinner when standard error is not a terminal";
}

// Minutes are whole seconds divided by 60 and rounded down, so 90 gives 1 and 59 gives 0. Without
// expires_in the lifetime line is left out, without header_prefix the header carries the bare
// token, and header_name replaces Authorization.
INSTANTIATE_TEST_SUITE_P(
    Auth, AuthOutput,
    ::testing::Values(
        OutputCase{"prefix_and_lifetime", "  header_prefix: Bearer\n  expires_in: 3600\n",
                   "\nToken: <token>\nExpires in: 3600 seconds (60 minutes)\n\n"
                   "Header: Authorization: Bearer <token>\n"},
        OutputCase{"no_prefix_no_lifetime", "", "\nToken: <token>\n\nHeader: Authorization: <token>\n"},
        OutputCase{"minutes_are_rounded_down", "  expires_in: 90\n  header_name: X-Token\n",
                   "\nToken: <token>\nExpires in: 90 seconds (1 minutes)\n\nHeader: X-Token: <token>\n"},
        OutputCase{
            "under_a_minute", "  expires_in: 59\n",
            "\nToken: <token>\nExpires in: 59 seconds (0 minutes)\n\nHeader: Authorization: <token>\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AuthCommand, TokenAndHeaderValueAreGreenWhenColoured) {
    write_project("  header_prefix: Bearer\n");
    ProcessOptions options;
    // CLICOLOR_FORCE turns colour on although output is a pipe, and the Bearer prefix sits inside
    // the green span with the token.
    options.env = {{"CLICOLOR_FORCE", "1"}};
    const auto result = auth({}, options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(without_token(result.out),
              "\nToken: \x1b[32m<token>\x1b[0m\n\nHeader: Authorization: \x1b[32mBearer <token>\x1b[0m\n");
}

TEST_F(AuthCommand, TokenOnlyPrintsExactlyTheToken) {
    write_project("  header_prefix: Bearer\n  expires_in: 3600\n");
    const auto result = auth({"--token-only"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Only the 32-hex token and a newline are printed, with no blank lines, labels or prefix, so a
    // script can capture it whole.
    EXPECT_TRUE(std::regex_match(result.out, std::regex("[0-9a-f]{32}\n"))) << result.out;
    EXPECT_EQ(result.err, "");
}

// A hostile server's token may hold terminal commands: ESC ] 0 retitles the
// window, ESC [ 2 J clears the screen, U+009B is the one-character CSI.
TEST(AuthHostileToken, ControlCharactersAreShownEscapedOnATerminalAndRawToScripts) {
    HttpServer server;
    server.route("POST", "/auth/login", [](const httplib::Request&, httplib::Response& response) {
        // The JSON escapes decode to ESC, BEL, the two UTF-8 bytes C2 9B for U+009B, a newline and
        // a tab.
        reply_json(response, R"({"data":{"token":"\u001b]0;owned\u0007\u001b[2J\u009bx\nend\ttab"}})");
    });
    server.start();
    TempDir project;
    project.write(".vexmoor/config.yaml", "name: e2e\nbase_url: " + server.url() + "\n");
    project.write(".vexmoor/auth.yaml", fixture_login_yaml + "  header_prefix: Bearer\n");
    const std::string raw = "\x1b]0;owned\x07\x1b[2J\xc2\x9bx\nend\ttab";
    const std::string escaped = "\\x1b]0;owned\\x07\\x1b[2J\\u{9b}x\\nend\\ttab";

    // This local OutputCase hides the file-level one inside this test.
    struct OutputCase {
        const char* label;
        std::vector<std::string> extra;
        std::set<StandardStream> on_terminal;
        std::string out;  // in `terminal` when standard output is one
    };
    // Lines captured from a terminal end in \r\n, and token-only mode writes the token raw even
    // there, so only its newlines change.
    const OutputCase cases[] = {
        {"readable, on a terminal",
         {},
         {StandardStream::output},
         "\r\nToken: " + escaped + "\r\n\r\nHeader: Authorization: Bearer " + escaped + "\r\n"},
        {"readable, into a pipe",
         {},
         {},
         "\nToken: " + raw + "\n\nHeader: Authorization: Bearer " + raw + "\n"},
        {"token only, on a terminal",
         {"--token-only"},
         {StandardStream::output},
         "\x1b]0;owned\x07\x1b[2J\xc2\x9bx\r\nend\ttab\r\n"},
        {"token only, into a pipe", {"--token-only"}, {}, raw + "\n"},
    };
    for (const auto& c : cases) {
        ProcessOptions options = plain_output();
        options.env["NO_COLOR"] = "1";
        // on_terminal chooses which streams run on a terminal: when it is empty the pipe capture
        // out is compared, otherwise terminal.
        options.on_terminal = c.on_terminal;
        std::vector<std::string> args{"auth", "--dir", project.path().string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = run_vexmoor(args, options);
        EXPECT_EQ(result.status, 0) << c.label << ": " << result.err;
        EXPECT_EQ(c.on_terminal.empty() ? result.out : result.terminal, c.out) << c.label;
    }
}

TEST_F(AuthCommand, FailedLoginPassesTheLoginsOwnMessageOn) {
    write_project("", "wrong");
    // With the wrong password the reply has no $.data.token, and both modes print this same error,
    // exit 1 and write nothing to stdout.
    const std::string message = "✗ JSONPath error at '$.data.token': No values matched the expression\n";
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--token-only"}}) {
        const auto result = auth(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, message);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(AuthCommand, NeedsConfigAndAuthFiles) {
    const auto no_project = auth();
    EXPECT_EQ(no_project.status, 1);
    EXPECT_EQ(no_project.err, "✗ Project not initialized. Run 'vexmoor init' first.\n");

    // auth.yaml alone is not enough, because a missing config.yaml reports an uninitialised
    // project just as an empty one does.
    project.write(".vexmoor/auth.yaml", "type: bearer_token\nlogin:\n  endpoint: /auth/login\n");
    const auto no_config = auth();
    EXPECT_EQ(no_config.status, 1);
    EXPECT_EQ(no_config.err, "✗ Project not initialized. Run 'vexmoor init' first.\n");

    std::filesystem::remove(project.path() / ".vexmoor/auth.yaml");
    // Once config.yaml exists, the absent auth.yaml gives its own message.
    project.write(".vexmoor/config.yaml", "name: e2e\nbase_url: " + server.url() + "\n");
    const auto no_auth = auth();
    EXPECT_EQ(no_auth.status, 1);
    EXPECT_EQ(no_auth.err, "✗ Authentication required but not configured\n");
}

TEST_F(AuthCommand, UnwritableOutputIsAnIoError) {
    write_project("");
    for (const char* extra : {"", "--token-only"}) {
        // /dev/full refuses every write.
        const auto result = run_process({"/bin/sh", "-c", "exec \"$0\" auth --dir \"$1\" $2 >/dev/full",
                                         vexmoor_binary(), project.path().string(), extra});
        EXPECT_EQ(result.status, 1) << extra;
        EXPECT_EQ(result.err, "✗ IO error: No space left on device (os error 28)\n") << extra;
    }
}

TEST_F(AuthCommand, SpinnerIsDrawnOnATerminal) {
    write_project("");
    const std::vector<std::string> args{"auth", "--dir", project.path().string()};

    const auto success =
        run_vexmoor_with_terminal_stderr(args, {{"TERM", "xterm"}, {"NO_COLOR", std::nullopt}});
    ASSERT_EQ(success.status, 0) << success.terminal;
    EXPECT_NE(success.terminal.find("Authenticating..."), std::string::npos) << success.terminal;
    EXPECT_NE(success.terminal.find("] ✓ Authentication successful"), std::string::npos) << success.terminal;
    EXPECT_EQ(without_token(success.out), "\nToken: <token>\n\nHeader: Authorization: <token>\n");

    // Rewriting with a wrong password reuses the same server and project for the failing run.
    write_project("", "wrong");
    const auto failure =
        run_vexmoor_with_terminal_stderr(args, {{"TERM", "xterm"}, {"NO_COLOR", std::nullopt}});
    EXPECT_EQ(failure.status, 1);
    const auto finished = failure.terminal.find("] ✗ Authentication failed");
    const auto error_line = failure.terminal.find("✗ JSONPath error at '$.data.token'");
    ASSERT_NE(finished, std::string::npos) << failure.terminal;
    EXPECT_LT(finished, error_line) << "the spinner's line comes before the error line";
}

}  // namespace
}  // namespace vexmoor::testing
