/*
 * Runs the run subcommand of the built binary against a fixture API process or in-test HTTP
 * servers and compares the reports it prints. The RunCommand fixture owns one server and one
 * temporary project per test. write_project and add_request lay out the project, run adds --dir
 * and any extra arguments, and result_lines pulls the per-test lines out of a report. Durations
 * are masked before comparison, and some runs give standard error a terminal so that the spinner
 * and progress bar can be captured. Parameterised cases cover how the log filter variable and
 * --verbose choose which log lines appear.
 */
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

// A line of fifty '=' that frames the summary heading and closes the report.
const std::string rule = std::string(50, '=') + "\n";
const std::string header = "\n▶ Running tests...\n\n";
const std::string demo_login = fixture_login_yaml + "  header_prefix: Bearer\n";

// Durations vary from run to run.
std::string without_durations(const std::string& text) {
    static const std::regex milliseconds(R"(\d+ms)");
    return std::regex_replace(text, milliseconds, "Nms");
}

// Only the environment is set; every other process option keeps its default.
ProcessOptions with_env(std::map<std::string, std::optional<std::string>> env) {
    ProcessOptions options;
    options.env = std::move(env);
    return options;
}

// For example, request_yaml("a", "/health") gives "name: a\nendpoint: /health\n", and rest is
// appended as further YAML keys.
std::string request_yaml(const std::string& name, const std::string& endpoint, const std::string& rest = "") {
    return "name: " + name + "\nendpoint: " + endpoint + "\n" + rest;
}

// `.env` lines V00 to V40, each value two placeholders of the next variable:
// a text holding V00 would double forty times.
std::string expansion_bomb_env() {
    std::string lines;
    for (int level = 0; level < 40; ++level)
        lines += fmt::format("V{0:02}={{{{env.V{1:02}}}}}{{{{env.V{1:02}}}}}\n", level, level + 1);
    return lines + "V40=x\n";
}

const std::string expansion_refused =
    "Template rendering error: the rendered text would be larger than the limit of 16777216 bytes";

class RunCommand : public ::testing::Test {
protected:
    // A project against the fixture server, with its demo password in `.env`.
    void write_project(const std::string& base_url, bool with_login) {
        project.write(".vexmoor/config.yaml", "name: e2e\nbase_url: " + base_url + "\ntimeout: 5\n");
        // PORT lets an endpoint name the fixture's port when the base URL has none, as the mixed
        // run does.
        project.write(".env", "DEMO_PASSWORD=secret\nPORT=" + std::to_string(server.port()) + "\n");
        if (with_login) project.write(".vexmoor/auth.yaml", demo_login);
    }
    void add_request(const std::string& file, const std::string& yaml) {
        project.write(".vexmoor/requests/" + file, yaml);
    }
    // The project path is passed explicitly, so runs do not depend on the current directory.
    ProcessResult run(const std::vector<std::string>& args = {}, const ProcessOptions& options = {}) {
        std::vector<std::string> full{"run", "--dir", project.path().string()};
        full.insert(full.end(), args.begin(), args.end());
        return run_vexmoor(full, options);
    }
    // Collects the lines after "Test results:" that begin with two spaces and stops at the first
    // line that does not, such as the blank line before the failure details. An output without
    // that heading gives an empty list.
    std::vector<std::string> result_lines(const std::string& out) {
        std::vector<std::string> lines;
        const auto start = out.find("Test results:\n");
        if (start == std::string::npos) return lines;
        std::size_t at = start + std::string("Test results:\n").size();
        while (at < out.size() && out.compare(at, 2, "  ") == 0) {
            const auto end = out.find('\n', at);
            // Durations are masked here so callers can compare against fixed text such as "  ✓ a
            // (Nms)".
            lines.push_back(without_durations(out.substr(at, end - at)));
            at = end + 1;
        }
        return lines;
    }

    FixtureServerProcess server;
    TempDir project;
};

TEST_F(RunCommand, MixedRunReportsEveryKindOfOutcomeAndStillSucceeds) {
    // Endpoints carry the port, so that one request can aim at a closed one.
    write_project("http://127.0.0.1", false);
    project.write(".vexmoor/auth.yaml", R"(type: bearer_token
login:
  endpoint: ":{{env.PORT}}/auth/login"
  body:
    username: demo
    password: "{{env.DEMO_PASSWORD}}"
  token_path: data.token
  header_prefix: Bearer
)");
    add_request("a.yaml", request_yaml("a passes", ":{{env.PORT}}/health", R"(validate:
  status: 200
  body:
    - path: $.status
      operator: equals
      value: ok
    - path: $.status
      operator: matches
      value: '^o'
extract:
  - name: state
    path: $.status
)"));
    add_request("b.yaml",
                request_yaml("b wrong status", ":{{env.PORT}}/status/500", "validate:\n  status: 200\n"));
    add_request("c.yaml", request_yaml("c missing field", ":{{env.PORT}}/health", R"(extract:
  - name: build
    path: $.build
)"));
    add_request("d.yaml", request_yaml("d refused", ":1/health"));
    add_request("e.yaml", request_yaml("e without token", ":{{env.PORT}}/users",
                                       "auth: skip\nvalidate:\n  status: 200\n"));
    add_request("f.yaml", request_yaml("f with token", ":{{env.PORT}}/users", "validate:\n  status: 200\n"));
    // Rewrites .env to add the expansion chain for request g, keeping the password and port lines.
    project.write(
        ".env", "DEMO_PASSWORD=secret\nPORT=" + std::to_string(server.port()) + "\n" + expansion_bomb_env());
    add_request("g.yaml", request_yaml("g expansion bomb", ":{{env.PORT}}/echo", "body: '{{env.V00}}'\n"));

    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no progress drawing when standard error is not a terminal";

    // The refused connection's reason is the HTTP client's own text.
    static const std::regex refused_reason(R"((Request failed: HTTP error: ).*)");
    const auto out = std::regex_replace(without_durations(result.out), refused_reason, "$1<reason>");
    // Two of seven pass: 2 / 7 = 0.2857, printed as 28.6%. Results follow the order of the request
    // files, a to g, and the failure details list only the five failures.
    EXPECT_EQ(out, header + "\n" + rule + "📊 Test Summary\n" + rule +
                       "Overall:\n"
                       "  Total:    7 tests\n"
                       "  ✓ Passed:   2\n"
                       "  ✗ Failed:  5\n"
                       "  Success rate: 28.6%\n"
                       "  Duration:   Nms\n"
                       "\n"
                       "Test results:\n"
                       "  ✓ a passes (Nms)\n"
                       "  ✗ b wrong status (Nms)\n"
                       "  ✗ c missing field (Nms)\n"
                       "  ✗ d refused (Nms)\n"
                       "  ✗ e without token (Nms)\n"
                       "  ✓ f with token (Nms)\n"
                       "  ✗ g expansion bomb (Nms)\n"
                       "\n"
                       "Failure details:\n"
                       "  → b wrong status\n"
                       "      Validation failed: Status code mismatch: expected 200, got 500\n"
                       "  → c missing field\n"
                       "      Failed to extract 'build' from response at path '$.build'\n"
                       "  → d refused\n"
                       "      Request failed: HTTP error: <reason>\n"
                       "  → e without token\n"
                       "      Validation failed: Status code mismatch: expected 200, got 401\n"
                       "  → g expansion bomb\n"
                       "      " +
                       expansion_refused + "\n" + rule);
    EXPECT_NE(result.out.find("d refused (0ms)"), std::string::npos) << "a failed send takes no time";
}

TEST_F(RunCommand, ColoursFollowTheSwitchesOfColouredOutput) {
    // Two requests give one pass and one failure, so both colours of mark and count appear.
    write_project(server.url(), false);
    add_request("ok.yaml", request_yaml("ok", "/health"));
    add_request("bad.yaml", request_yaml("bad", "/status/404", "validate:\n  status: 200\n"));

    // Forcing colour adds escape sequences around symbols and counts even though the output is
    // captured.
    const auto coloured = run({}, with_env({{"CLICOLOR_FORCE", "1"}}));
    ASSERT_EQ(coloured.status, 0) << coloured.err;
    for (const char* piece :
         {"\n\x1b[34m▶\x1b[0m Running tests...\n\n", "\x1b[34m📊\x1b[0m Test Summary\n",
          "  Total:    \x1b[1m2\x1b[0m tests\n", "  \x1b[32m✓\x1b[0m Passed:   \x1b[32m1\x1b[0m\n",
          "  \x1b[31m✗\x1b[0m Failed:  \x1b[31m1\x1b[0m\n", "  \x1b[32m✓\x1b[0m ok (",
          "  \x1b[31m✗\x1b[0m bad (", "  \x1b[31m→\x1b[0m \x1b[31mbad\x1b[0m\n",
          "      Validation failed: Status code mismatch: expected 200, got 404\n"})
        EXPECT_NE(coloured.out.find(piece), std::string::npos) << piece;

    const auto plain = run({}, with_env({{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", std::nullopt}}));
    // With NO_COLOR set and no forcing, no escape byte appears anywhere.
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
}

TEST_F(RunCommand, NoRequestsIsAWarningNotAnError) {
    // The login would fail; with nothing to run it is never tried.
    write_project("http://127.0.0.1:1", true);
    // notes.txt is not counted as a request, so the directory holds none.
    project.write(".vexmoor/requests/notes.txt", "not a request file");
    const auto result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "⚠ No requests found. Add request files to .vexmoor/requests/\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(RunCommand, ProjectMustBeInitialised) {
    const auto no_project = run();
    EXPECT_EQ(no_project.status, 1);
    EXPECT_EQ(no_project.err, "✗ Project not initialized. Run 'vexmoor init' first.\n");

    // `.vexmoor` alone, even with requests, is not enough: config.yaml is missing.
    add_request("a.yaml", request_yaml("a", "/health"));
    const auto no_config = run();
    EXPECT_EQ(no_config.status, 1);
    EXPECT_EQ(no_config.err, "✗ Project not initialized. Run 'vexmoor init' first.\n");
    EXPECT_EQ(no_config.out, "");
}

TEST_F(RunCommand, MissingRequestsDirectoryIsAConfigurationError) {
    write_project(server.url(), false);
    const auto result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("✗ Configuration error: Requests directory not found: "))
        << result.err;
}

TEST_F(RunCommand, SkipAuthSendsNoLoginAndNoToken) {
    // A login aimed at a closed port would end the run if it were tried.
    write_project(server.url(), false);
    project.write(".vexmoor/auth.yaml", "type: bearer_token\nlogin:\n  endpoint: :1/nowhere\n");
    // The echo reply is checked for a missing authorization header, which shows that no token was
    // attached.
    add_request("echo.yaml", request_yaml("echo", "/echo", R"(validate:
  status: 200
  body:
    - path: $.headers.authorization
      operator: not_exists
)"));
    const auto result = run({"--skip-auth"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result_lines(result.out), (std::vector<std::string>{"  ✓ echo (Nms)"}));
}

TEST_F(RunCommand, NamedFilesRunInCommandLineOrder) {
    write_project(server.url(), false);
    add_request("first.yaml", request_yaml("zulu", "/health"));
    add_request("second.yaml", request_yaml("alpha", "/health"));
    // One path is relative and one is absolute; both must resolve to the project's request files.
    const std::string first = ".vexmoor/requests/first.yaml";
    const std::string second = (project.path() / ".vexmoor/requests/second.yaml").string();

    const auto ordered = run({first, second});
    ASSERT_EQ(ordered.status, 0) << ordered.err;
    // Command-line order wins over request names, so zulu runs before alpha.
    EXPECT_EQ(result_lines(ordered.out), (std::vector<std::string>{"  ✓ zulu (Nms)", "  ✓ alpha (Nms)"}));

    const auto twice = run({second, second});
    // A file named twice runs twice.
    EXPECT_EQ(result_lines(twice.out), (std::vector<std::string>{"  ✓ alpha (Nms)", "  ✓ alpha (Nms)"}));

    const auto missing = run({"nope.yaml", first});
    // One missing file ends the run with status 1 and no report, even though the other file
    // exists.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "✗ Configuration error: Request file not found: nope.yaml\n");
    EXPECT_EQ(missing.out, "");
}

TEST_F(RunCommand, ParallelRunLeavesOutACycleAndCountsOnlyWhatRan) {
    write_project(server.url(), false);
    add_request("a.yaml", request_yaml("a", "/health"));
    // b needs a, c and d need each other, and e needs a plus the unknown nobody.
    add_request("b.yaml", request_yaml("b", "/health", "depends_on: [a]\n"));
    add_request("c.yaml", request_yaml("c", "/health", "depends_on: [d]\n"));
    add_request("d.yaml", request_yaml("d", "/health", "depends_on: [c]\n"));
    add_request("e.yaml", request_yaml("e", "/health", "depends_on: [a, nobody]\n"));

    const auto layered = run({"--parallel"});
    ASSERT_EQ(layered.status, 0) << layered.err;
    // Only a, b and e run in parallel mode. The c and d cycle is left out, and e's unknown
    // dependency does not stop it.
    EXPECT_NE(layered.out.find("  Total:    3 tests\n"), std::string::npos) << layered.out;
    EXPECT_EQ(result_lines(layered.out),
              (std::vector<std::string>{"  ✓ a (Nms)", "  ✓ b (Nms)", "  ✓ e (Nms)"}));

    // The bar counts the loaded requests: it advances per result, then jumps to its end.
    const auto drawn =
        run_vexmoor_with_terminal_stderr({"run", "--parallel", "--dir", project.path().string()},
                                         {{"TERM", "xterm"}, {"NO_COLOR", std::nullopt}});
    // Three results move the bar to 3/5. The two left-out requests are never drawn as 4/5; the bar
    // jumps straight to 5/5 Done.
    EXPECT_NE(drawn.terminal.find("3/5 e"), std::string::npos) << drawn.terminal;
    EXPECT_EQ(drawn.terminal.find("4/5"), std::string::npos) << drawn.terminal;
    EXPECT_NE(drawn.terminal.find("5/5 Done"), std::string::npos) << drawn.terminal;

    // The ordinary run cuts the cycle instead and runs everything once.
    const auto ordered = run();
    // The ordinary run places d before c to break the cycle and still runs e after a.
    EXPECT_EQ(result_lines(ordered.out),
              (std::vector<std::string>{"  ✓ a (Nms)", "  ✓ b (Nms)", "  ✓ d (Nms)", "  ✓ c (Nms)",
                                        "  ✓ e (Nms)"}));
}

TEST_F(RunCommand, FailedLoginEndsTheRunBeforeAnyRequest) {
    write_project(server.url(), true);
    // With the wrong password the login reply has nothing at $.data.token, which the run reports
    // as an authentication failure before any request.
    project.write(".env", "DEMO_PASSWORD=wrong\n");
    add_request("a.yaml", request_yaml("a", "/health"));
    const auto result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "✗ Configuration error: Authentication failed: JSONPath error at '$.data.token': No values "
              "matched the "
              "expression\n");
    EXPECT_EQ(result.out, "");

    // On a terminal the spinner ends in the failure, never in success.
    const auto drawn = run_vexmoor_with_terminal_stderr({"run", "--dir", project.path().string()},
                                                        {{"TERM", "xterm"}, {"NO_COLOR", std::nullopt}});
    EXPECT_EQ(drawn.status, 1);
    EXPECT_NE(drawn.terminal.find("✗ Authentication failed"), std::string::npos) << drawn.terminal;
    EXPECT_EQ(drawn.terminal.find("✓ Authenticated"), std::string::npos) << drawn.terminal;

    // The password refers to V00, so rendering the login body runs into the size limit.
    project.write(".env", "DEMO_PASSWORD={{env.V00}}\n" + expansion_bomb_env());
    const auto bomb = run();
    EXPECT_EQ(bomb.status, 1);
    EXPECT_EQ(bomb.err, "✗ Configuration error: Authentication failed: " + expansion_refused + "\n");
    EXPECT_EQ(bomb.out, "");
}

TEST_F(RunCommand, TerminalGetsTheSpinnerAndTheBarButNotWithNoColourOrDumbTerminal) {
    write_project(server.url(), true);
    add_request("a.yaml", request_yaml("a", "/health"));
    add_request("b.yaml", request_yaml("b", "/health"));
    const std::vector<std::string> args{"run", "--dir", project.path().string()};

    const auto drawn =
        run_vexmoor_with_terminal_stderr(args, {{"TERM", "xterm"}, {"NO_COLOR", std::nullopt}});
    ASSERT_EQ(drawn.status, 0) << drawn.terminal;
    // The pieces show the spinner's start and end, the bar's per-request steps, and a filled bar
    // of forty '=' inside escape sequences.
    for (const char* piece : {"Authenticating...", "✓ Authenticated", "1/2 a", "2/2 b", "2/2 Done",
                              "[\x1b[36m========================================\x1b[0m]"})
        EXPECT_NE(drawn.terminal.find(piece), std::string::npos) << piece << " in " << drawn.terminal;
    EXPECT_EQ(drawn.out.find("Authenticat"), std::string::npos) << "spinner texts stay off standard output";

    for (const auto& env : std::vector<std::map<std::string, std::optional<std::string>>>{
             {{"TERM", "xterm"}, {"NO_COLOR", ""}}, {{"TERM", "dumb"}}, {{"TERM", std::nullopt}}}) {
        const auto hidden = run_vexmoor_with_terminal_stderr(args, env);
        EXPECT_EQ(hidden.status, 0);
        EXPECT_EQ(hidden.terminal, "");
    }
}

TEST_F(RunCommand, UnwritableOutputIsAnIoError) {
    write_project(server.url(), false);
    const auto full_output = [&] {
        // /dev/full refuses every write.
        return run_process({"/bin/sh", "-c", "exec \"$0\" run --dir \"$1\" >/dev/full", vexmoor_binary(),
                            project.path().string()});
    };
    // A placeholder file makes the requests directory exist while holding no request, so the first
    // run prints only the no-requests warning, and /dev/full refuses it.
    project.write(".vexmoor/requests/.keep", "");
    const auto warning = full_output();
    EXPECT_EQ(warning.status, 1);
    EXPECT_EQ(warning.err, "✗ IO error: No space left on device (os error 28)\n");

    add_request("a.yaml", request_yaml("a", "/health"));
    // With a request present, the report's output fails the same way.
    const auto summary = full_output();
    EXPECT_EQ(summary.status, 1);
    EXPECT_EQ(summary.err, "✗ IO error: No space left on device (os error 28)\n");

    // A reader that leaves after one byte: the header reached it, and the
    // request is answered only once it is gone, so the summary meets a closed pipe.
    TempDir marks;
    const auto reader_gone = marks.path() / "reader-gone";
    HttpServer gate;
    gate.route("GET", "/after-reader", [&](const httplib::Request&, httplib::Response& response) {
        // Waits up to 2000 × 10 ms, twenty seconds, for the marker that the reader writes after
        // closing its end of the pipe.
        for (int wait = 0; wait < 2000 && !std::filesystem::exists(reader_gone); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reply_json(response, "{}");
    });
    gate.start();
    write_project(gate.url(), false);
    add_request("a.yaml", request_yaml("a", "/after-reader"));
    const auto broken = run_process(
        {"/bin/sh", "-c",
         "{ \"$0\" run --dir \"$1\"; echo status=$? >&2; } | { head -c 1 >/dev/null; exec 0<&-; : >\"$2\"; }",
         vexmoor_binary(), project.path().string(), reader_gone.string()},
        plain_output());
    // The binary's error and its status 1 both reach the captured standard error.
    EXPECT_EQ(broken.err, "✗ IO error: Broken pipe (os error 32)\nstatus=1\n");
    // The request was served once, so the failure came from writing, not from the request.
    EXPECT_EQ(gate.requests().size(), 1u);
}

TEST(RunConnections, OneConnectionServesTheLoginAndEveryRequest) {
    HttpServer api;
    api.route("POST", "/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"token":"t"})", "application/json");
    });
    api.route("GET", "/r/.*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    api.start();
    TempDir project;
    project.write(".vexmoor/config.yaml", "name: e2e\nbase_url: " + api.url() + "\n");
    project.write(".vexmoor/auth.yaml", "type: bearer_token\nlogin:\n  endpoint: /login\n");
    for (const char* name : {"a", "b", "c"})
        project.write(std::string(".vexmoor/requests/") + name + ".yaml",
                      request_yaml(name, std::string("/r/") + name));

    const auto result = run_vexmoor({"run", "--dir", project.path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // The login plus three requests make four, all over a single connection.
    EXPECT_EQ(api.requests().size(), 4u);
    EXPECT_EQ(api.connections(), 1u);
}

struct LogCase {
    const char* label;
    std::optional<std::string> filter;
    bool verbose;
    bool debug_lines;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.label; }

// Reuses the RunCommand fixture so that each case gets its own server and project.
class RunLogging : public RunCommand, public ::testing::WithParamInterface<LogCase> {};

TEST_P(RunLogging, FilterDecidesWhetherDebugLinesAppear) {
    const auto& param = GetParam();
    write_project(server.url(), false);
    add_request("a.yaml", request_yaml("a", "/health"));
    std::vector<std::string> args{"run", "--dir", project.path().string()};
    // --verbose goes before the subcommand, as a global option.
    if (param.verbose) args.insert(args.begin(), "--verbose");
    // Each case sets VEXMOOR_LOG to its filter, and NO_COLOR keeps escape codes out of the log
    // lines.
    const auto result = run_vexmoor(args, with_env({{"VEXMOOR_LOG", param.filter}, {"NO_COLOR", "1"}}));
    ASSERT_EQ(result.status, 0) << result.err;
    // One line per event, with its level, without time or target.
    EXPECT_EQ(result.err.find("DEBUG Executing request request_name=a") != std::string::npos,
              param.debug_lines)
        << result.err;
    // Log lines must not carry a module path such as vexmoor::.
    EXPECT_EQ(result.err.find("vexmoor::"), std::string::npos) << result.err;
    if (!param.debug_lines) {
        // Without debug lines, the run writes nothing at all to standard error.
        EXPECT_EQ(result.err, "");
    }
}

// The filter vexmoor=warn overrides --verbose and hides debug lines, as does an empty value. An
// unreadable filter such as vexmoor=loud is ignored, and --verbose shows the debug lines again.
INSTANTIATE_TEST_SUITE_P(Run, RunLogging,
                         ::testing::Values(LogCase{"default", std::nullopt, false, false},
                                           LogCase{"verbose", std::nullopt, true, true},
                                           LogCase{"variable_wins_over_verbose", "vexmoor=warn", true, false},
                                           LogCase{"empty_variable_shows_nothing", "", true, false},
                                           LogCase{"invalid_variable_falls_back", "vexmoor=loud", true,
                                                   true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vexmoor::testing
