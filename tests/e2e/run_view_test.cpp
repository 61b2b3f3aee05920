// The full-screen run view in a real terminal (tmux).
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/support.hpp"
#include "support/tmux.hpp"

namespace vexmoor::testing {
namespace {

using namespace std::chrono_literals;

// Runs the `run` command of the vexmoor binary in tmux panes against a local fixture HTTP server,
// and checks the full-screen view it draws, which keys leave it, and that the terminal's modes are
// restored afterwards. The RunView fixture writes a project (config, .env, auth and request files)
// into a temporary directory. start() then builds the command line, optionally wraps it in sh to
// redirect standard input or to ignore hang-ups, and hands it to a TmuxSession. Tests wait for
// screen text and compare captures, first masking the varying timings with without_timings, or
// compare single rows built with frame_row. login_yaml appends a two-space-indented header_prefix
// key to the shared fixture text.
const std::string login_yaml = fixture_login_yaml + "  header_prefix: Bearer\n";

// Redirected makes standard input /dev/null while the pane stays the terminal; the tests expect q
// still to end the wait then, so keys must come from the terminal.
enum class Input { Terminal, Redirected };
// Ignored hang-ups: as under nohup, with the exit status kept in a file, since
// the hang-up takes the pane and its recording shell along.
enum class Hangups { EndTheProgram, Ignored };

// Each test gets its own fixture server, project directory and home directory. Members are built
// in declaration order, so the server exists before write_project asks for its URL.
class RunView : public ::testing::Test {
protected:
    // The default password is the one the login succeeds with in these tests; "wrong" makes it
    // fail.
    void write_project(const std::string& password = "secret") {
        project.write(".vexmoor/config.yaml", "name: view\nbase_url: " + server.url() + "\ntimeout: 10\n");
        project.write(".env", "DEMO_PASSWORD=" + password + "\n");
        // auth.yaml is rewritten on every call, so a test that replaces or removes it must do so
        // after calling this, as the login and skipped-auth tests do.
        project.write(".vexmoor/auth.yaml", login_yaml);
    }
    // The file name and the request name are the same. The tests prefix names with a, b, c, and
    // the expected screens show that order. `rest` is appended verbatim as more YAML keys, each
    // ending in a newline.
    void add_request(const std::string& name, const std::string& endpoint, const std::string& rest = "") {
        project.write(".vexmoor/requests/" + name + ".yaml",
                      "name: " + name + "\nendpoint: " + endpoint + "\n" + rest);
    }
    std::unique_ptr<TmuxSession> start(int width = 100, int height = 30,
                                       std::map<std::string, std::string> env = {},
                                       Input input = Input::Terminal,
                                       Hangups hangups = Hangups::EndTheProgram) {
        // std::map::insert keeps keys already present, so a caller's LC_ALL (such as "C") wins
        // over the C.UTF-8 default. HOME and XDG_DATA_HOME point into the temporary home, so the
        // program's user files stay out of the real one.
        env.insert({{"HOME", home.path().string()},
                    {"XDG_DATA_HOME", (home.path() / "data").string()},
                    {"LC_ALL", "C.UTF-8"}});
        std::vector<std::string> command{vexmoor_binary(), "run", "--dir", project.path().string()};
        // Extra arguments must follow the project directory. They stay set for later start() calls
        // until reassigned.
        command.insert(command.end(), run_args.begin(), run_args.end());
        // With sh -c the first word after the script is $0, so the binary becomes "$0" and its
        // arguments "$@". exec replaces the shell with the program and applies the redirect. For
        // example: sh -c 'exec "$0" "$@" < /dev/null' vexmoor run --dir P.
        if (input == Input::Redirected)
            command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" < /dev/null"});
        // This wrapper is put in front of any redirect wrapper, so the hang-up-ignoring shell is
        // the outermost one. A signal set to be ignored stays ignored across exec, so the program
        // inherits it. The shell does not exec: it waits, then writes the program's exit status to
        // the file named by $0, even after the pane is gone.
        if (hangups == Hangups::Ignored)
            command.insert(command.begin(), {"/bin/sh", "-c", "trap '' HUP; \"$@\"; echo $? > \"$0\"",
                                             ignored_hangup_status().string()});
        return std::make_unique<TmuxSession>(width, height, command, env);
    }
    // Esc or q leaves the view; nothing else does.
    static void expect_left_with(const TmuxSession& view, const std::string& key) {
        // A failed ASSERT here returns only from this helper; the calling test goes on and reports
        // later expectations too.
        view.send_keys({key});
        ASSERT_TRUE(view.wait_for_end()) << view.capture();
        EXPECT_EQ(view.exit_status(), 0);
    }
    // Reads the pane's state from tmux after the program ended: alternate screen off, cursor
    // visible, both keypad modes off, and raw mode switched off.
    static void expect_terminal_restored(const TmuxSession& view) {
        EXPECT_EQ(view.pane_format("#{alternate_on}"), "0") << "back on the normal screen";
        EXPECT_EQ(view.pane_format("#{cursor_flag}"), "1") << "cursor shown";
        EXPECT_EQ(view.pane_format("#{keypad_cursor_flag}#{keypad_flag}"), "00")
            << "keypad transmit off: the shell's arrow keys send their normal sequences";
        EXPECT_TRUE(view.modes_restored()) << "raw mode switched off";
    }

    // Kept inside the temporary home, so it is removed along with it.
    std::filesystem::path ignored_hangup_status() const { return home.path() / "status-after-hangup"; }

    FixtureServerProcess server;
    TempDir project;
    TempDir home;
    // Given to `run` after the project directory.
    std::vector<std::string> run_args;
};

// What the HTTP client logs for the body of a 204.
const std::string not_json_warning = "WARN Failed to parse response body as JSON: ";

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), that is code points, not
// display cells. For example, "┌Overview" is 11 bytes: ┌ is three bytes but counts once, giving 9.
int columns(const std::string& text) {
    int count = 0;
    for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// Durations and the elapsed time vary from run to run; each row keeps its
// width, so that the frame is still checked.
std::string without_timings(const std::string& screen) {
    // Compiled once and shared by every call.
    static const std::regex milliseconds(R"(\d+ms)");
    static const std::regex seconds(R"(Elapsed: \d+\.\ds)");
    std::istringstream lines(screen);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        // Masking can only shorten a line, never lengthen it. "1523ms" becomes "Nms", three
        // columns fewer; "Elapsed: 12.3s" becomes "Elapsed: N.Ns", one fewer. So the padding count
        // below is never negative.
        auto masked =
            std::regex_replace(std::regex_replace(line, milliseconds, "Nms"), seconds, "Elapsed: N.Ns");
        // Padding goes just before the last border, which restores the row's original count. For
        // example, a row holding "12ms" masks to one column shorter and gets one space before its
        // closing │. A row whose only │ is at its start is left alone, so no spaces land in front
        // of the left border.
        const auto border = masked.rfind("│");
        if (border != std::string::npos && border > 0)
            masked.insert(border, static_cast<std::size_t>(columns(line) - columns(masked)), ' ');
        // Every line, the last included, ends in a newline, so the expected screens also end with
        // one.
        out += masked + "\n";
    }
    return out;
}

// Fills from the left text's column count up to width - 1, then adds the right text, assumed to
// take one column. For example, frame_row("┌Overview", 60, "─", "┐") adds 50 dashes after the 9
// columns, and ┐ becomes column 60.
std::string frame_row(const std::string& left, int width, const std::string& fill, const std::string& right) {
    std::string row = left;
    for (int i = columns(left); i < width - 1; ++i) row += fill;
    return row + right;
}

// "b slow" answers after 1500 ms, which keeps the run going while keys are sent.
TEST_F(RunView, KeysDuringTheRunDoNotEndItAndQAfterItRestoresTheTerminal) {
    write_project();
    add_request("a health", "/health", "validate:\n  status: 200\n");
    add_request("b slow", "/slow?ms=1500");
    add_request("c wrong status", "/status/500", "validate:\n  status: 200\n");
    const auto view = start();

    // Waiting for b to be active makes the keys below arrive mid-run.
    ASSERT_TRUE(view->wait_for_text("Active: b slow")) << view->capture();
    // None of these may end the run, nor be kept to end the wait once the run completes.
    view->send_keys({"q", "Escape", "M-q"});
    ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
    // Gives any queued key time to take effect before checking that the program still runs.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(view->ended()) << "a key pressed during the run does not end the wait";

    // The whole 100 by 30 screen is compared, with durations masked.
    EXPECT_EQ(
        without_timings(view->capture()),
        R"(┌Overview──────────────────────────────────────────────────────────────────────────────────────────┐
│Run complete                                                                                      │
│Passed: 2  Failed: 1  Elapsed: N.Ns  Total duration: Nms                                          │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Final summary─────────────────────────────────────────────────────────────────────────────────────┐
│Total: 3    Passed: 2    Failed: 1                                                                │
│Success rate: 66.7%    Duration: Nms                                                              │
│                                                                                                  │
│Test results:                                                                                     │
│✓ a health  Nms                                                                                   │
│✓ b slow  Nms                                                                                     │
│✗ c wrong status  Nms                                                                             │
│  - Validation failed: Status code mismatch: expected 200, got 500                                │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Status────────────────────────────────────────────────────────────────────────────────────────────┐
│Auth: ok                                                                                          │
│Active: none                                                                                      │
│Last error: Validation failed: Status code mismatch: expected 200, got 500                        │
│Exit: Press Esc or q to exit                                                                      │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Controls──────────────────────────────────────────────────────────────────────────────────────────┐
│Press Esc or q to exit                                                                            │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
)");

    // Capital Q, Enter, Ctrl-C and x must all leave the finished view open; Ctrl-C must not act as
    // an interrupt here.
    view->send_keys({"Q", "Enter", "C-c", "x"});
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(view->ended()) << "only Esc and a lower-case q end the wait";
    expect_left_with(*view, "q");
    expect_terminal_restored(*view);
}

TEST_F(RunView, EscOrQWithAltOrCtrlEndTheWaitAlsoWithStandardInputRedirected) {
    struct Case {
        std::string key;
        Input input;
    };
    // Alt-q and Ctrl-q count as q. The last case checks that keys still arrive with standard input
    // redirected.
    const std::vector<Case> cases = {
        {"Escape", Input::Terminal},
        {"M-q", Input::Terminal},
        {"C-q", Input::Terminal},
        {"q", Input::Redirected},
    };
    write_project();
    add_request("health", "/health");
    // A fresh pane per case, all on the same project.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto view = start(100, 30, {}, c.input);
        ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
        expect_left_with(*view, c.key);
        expect_terminal_restored(*view);
    }
}

TEST_F(RunView, AFailedLoginClosesTheViewByItselfWithTheErrorOnTheNormalScreen) {
    struct Case {
        std::string what;
        std::string password;
        std::string login;
        // What the view held back, shown before the error line.
        std::string held_log;
    };
    // A 204 has no body, so the login finds no token. The JSON warning the client logs for it is
    // held back during the view and must come out before the error line.
    const std::vector<Case> cases = {
        {"a wrong password", "wrong", login_yaml, ""},
        {"a login answered without a body", "secret",
         "type: bearer_token\nlogin:\n  endpoint: /status/204\n  method: GET\n  token_path: token\n",
         not_json_warning},
    };
    add_request("health", "/health");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // write_project restores the good auth.yaml, which the next line then replaces with the
        // case's login.
        write_project(c.password);
        project.write(".vexmoor/auth.yaml", c.login);
        const auto view = start();
        // The program must end by itself, without a key.
        ASSERT_TRUE(view->wait_for_end()) << view->capture();
        EXPECT_EQ(view->exit_status(), 1);
        expect_terminal_restored(*view);
        const auto screen = view->capture();
        const auto error_line = screen.find("✗ Configuration error: Authentication failed: ");
        EXPECT_NE(error_line, std::string::npos) << screen;
        // Finding an empty held_log returns 0, so for the wrong-password case this check always
        // holds.
        EXPECT_LE(screen.find(c.held_log), error_line) << screen;
        // No frame text may be left on the normal screen.
        EXPECT_EQ(screen.find("Overview"), std::string::npos) << screen;
    }
}

TEST_F(RunView, ALogLineWaitsUntilTheViewHasGivenTheTerminalBack) {
    write_project();
    // The 204 body makes the client log the JSON warning during the run.
    add_request("no content", "/status/204", "validate:\n  status: 204\n");
    const auto view = start(60, 20);
    ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
    const auto rows = view->rows();
    ASSERT_EQ(rows.size(), 20u) << view->capture();
    EXPECT_EQ(rows[0], frame_row("┌Overview", 60, "─", "┐"));
    EXPECT_EQ(rows[1], frame_row("│Run complete", 60, " ", "│"));
    // The warning must not break into the drawn frame.
    EXPECT_EQ(view->capture().find("WARN"), std::string::npos) << view->capture();

    expect_left_with(*view, "q");
    expect_terminal_restored(*view);
    // Once the view gives the terminal back, the held-back warning is printed and shows on the
    // first row.
    EXPECT_NE(view->rows().front().find(not_json_warning), std::string::npos) << view->capture();
}

// Terminfo strings for these terminals carry $<n> padding marks. If they were written out
// literally, "$<" would show on screen and the frame would shift.
TEST_F(RunView, AVt100GetsItsSequencesWithoutTerminfoPadding) {
    write_project();
    add_request("health", "/health");
    for (const std::string terminal : {"vt100", "vt102"}) {
        SCOPED_TRACE(terminal);
        const auto view = start(100, 30, {{"TERM", terminal}});
        ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
        const auto screen = view->capture();
        EXPECT_EQ(screen.find("$<"), std::string::npos) << screen;
        const auto rows = view->rows();
        ASSERT_EQ(rows.size(), 30u) << screen;
        EXPECT_EQ(rows[0], frame_row("┌Overview", 100, "─", "┐"));
        EXPECT_EQ(rows[1], frame_row("│Run complete", 100, " ", "│"));
        // The last of the 30 rows must be the bottom border, so nothing scrolled.
        EXPECT_EQ(rows[29], frame_row("└", 100, "─", "┘"));
        expect_left_with(*view, "q");
        expect_terminal_restored(*view);
    }
}

TEST_F(RunView, TheStatusShowsTheLoginSkippedWhenTheRunHasNone) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        bool with_auth_file;
    };
    // The login is skipped either by the flag or by having no auth file at all.
    const std::vector<Case> cases = {
        {"--skip-auth", {"--skip-auth"}, true},
        {"no auth.yaml", {}, false},
    };
    add_request("health", "/health");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_project();
        // Removed after write_project, which writes the file each time.
        if (!c.with_auth_file) std::filesystem::remove(project.path() / ".vexmoor/auth.yaml");
        // Set for every case, so one case's flag does not carry into the next.
        run_args = c.args;
        const auto view = start();
        ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
        const auto rows = view->rows();
        ASSERT_EQ(rows.size(), 30u) << view->capture();
        EXPECT_EQ(rows[15], frame_row("│Auth: skipped", 100, " ", "│"));
        expect_left_with(*view, "q");
    }
}

// With a TERM that terminfo does not know, the program exits with 1, leaves the terminal's modes
// as they were, and prints the error on the normal screen.
TEST_F(RunView, ATerminalTheViewCannotUseIsAnErrorAndLeavesTheTerminalAsItWas) {
    write_project();
    add_request("health", "/health");
    const auto view = start(100, 30, {{"TERM", "no-such-terminal"}});
    ASSERT_TRUE(view->wait_for_end()) << view->capture();
    EXPECT_EQ(view->exit_status(), 1);
    expect_terminal_restored(*view);
    EXPECT_EQ(view->rows().front(), "✗ IO error: Starting the terminal screen failed");
}

TEST_F(RunView, AResizeWhileWaitingRedrawsAtTheNewSize) {
    write_project();
    add_request("health", "/health");
    const auto view = start(100, 30);
    ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
    view->resize(60, 20);
    const auto top = frame_row("┌Overview", 60, "─", "┐");
    // The trailing newline makes the match end the row, so leftover text from the wider frame
    // cannot satisfy the wait.
    ASSERT_TRUE(view->wait_for_text(top + "\n")) << view->capture();
    const auto rows = view->rows();
    ASSERT_EQ(rows.size(), 20u) << view->capture();
    EXPECT_EQ(rows[4], frame_row("┌Final summary", 60, "─", "┐"));
    EXPECT_EQ(rows[17], frame_row("┌Controls", 60, "─", "┐"));
    EXPECT_EQ(rows[18], frame_row("│Press Esc or q to exit", 60, " ", "│"));
    EXPECT_EQ(rows[19], frame_row("└", 60, "─", "┘"));
    expect_left_with(*view, "q");
}

// Names that terminals draw each in their own way unless the view writes
// them with care: wide and combining characters, emoji joined into one, a
// skin tone, flags and a bidi override. The terminal must draw every cell
// where the frame has it, or the rows break and an earlier frame's text
// stays on the screen; the locale must not change that.
TEST_F(RunView, NamesInAnyScriptKeepEveryRowInItsColumnsUnderAnyLocale) {
    write_project();
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a", R"(a \u6F22\u5B57 cafe\u0301)"},
        {"b", R"(b family \U0001F468\u200D\U0001F469\u200D\U0001F467 ok)"},
        {"c", R"(c thumbs \U0001F44D\U0001F3FD flags \U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7)"},
        {"d", R"(d bidi \u202Eevil)"},
    };
    // Only d hits the slow endpoint, so the screen can be caught with three results done and d
    // active.
    for (const auto& [file, name] : names)
        project.write(
            ".vexmoor/requests/" + file + ".yaml",
            "name: \"" + name + "\"\nendpoint: " + (file == "d" ? "/slow?ms=1500" : "/health") + "\n");
    // The joiners and the skin tone are left out, the override shows as U+FFFD.
    const std::string running =
        R"(┌Overview──────────────────────────────────────────────────────────────────────────────────────────┐
│Running API tests                                                                                 │
│Passed: 3  Failed: 0  Elapsed: N.Ns                                                               │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Progress──────────────────────────────────────────────────────────────────────────────────────────┐
│█████████████████████████████████████████████████████████████████████████                         │
│██████████████████████████████████████████3 / 4 complete█████████████████                         │
│█████████████████████████████████████████████████████████████████████████                         │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Status────────────────────────────────────────────────────────────────────────────────────────────┐
│Auth: ok                                                                                          │
│Active: d bidi �evil                                                                              │
│Last error: none                                                                                  │
│Exit: available after run completes                                                               │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Recent results────────────────────────────────────────────────────────────────────────────────────┐
│✓ c thumbs 👍 flags 🇩🇪🇫🇷  Nms                                                                     │
│✓ b family 👨👩👧 ok  Nms                                                                         │
│✓ a 漢字 café  Nms                                                                                │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Controls──────────────────────────────────────────────────────────────────────────────────────────┐
│Run in progress                                                                                   │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
)";
    const std::string finished =
        R"(┌Overview──────────────────────────────────────────────────────────────────────────────────────────┐
│Run complete                                                                                      │
│Passed: 4  Failed: 0  Elapsed: N.Ns  Total duration: Nms                                          │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Final summary─────────────────────────────────────────────────────────────────────────────────────┐
│Total: 4    Passed: 4    Failed: 0                                                                │
│Success rate: 100.0%    Duration: Nms                                                             │
│                                                                                                  │
│Test results:                                                                                     │
│✓ a 漢字 café  Nms                                                                                │
│✓ b family 👨👩👧 ok  Nms                                                                         │
│✓ c thumbs 👍 flags 🇩🇪🇫🇷  Nms                                                                     │
│✓ d bidi �evil  Nms                                                                               │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Status────────────────────────────────────────────────────────────────────────────────────────────┐
│Auth: ok                                                                                          │
│Active: none                                                                                      │
│Last error: none                                                                                  │
│Exit: Press Esc or q to exit                                                                      │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
│                                                                                                  │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
┌Controls──────────────────────────────────────────────────────────────────────────────────────────┐
│Press Esc or q to exit                                                                            │
└──────────────────────────────────────────────────────────────────────────────────────────────────┘
)";
    // Both locales must give the same screens, byte for byte after masking.
    for (const std::string locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const auto view = start(100, 30, {{"LC_ALL", locale}});
        // Taken while d's slow request is pending, which matches the "3 / 4 complete" frame.
        ASSERT_TRUE(view->wait_for_text("Active: d bidi")) << view->capture();
        EXPECT_EQ(without_timings(view->capture()), running);
        ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
        EXPECT_EQ(without_timings(view->capture()), finished);
        expect_left_with(*view, "q");
    }
}

// Whether the captured screen holds the SGR attribute `code`, alone or in a
// combined sequence.
bool has_attribute(const std::string& screen, const std::string& code) {
    // The optional groups let the code sit anywhere in a combined sequence, but only as a whole
    // parameter. For example, with code 31, "\x1b[1;31m" matches and "\x1b[131m" does not. The
    // code may itself be a regex.
    const std::regex attribute("\\x1b\\[([0-9;]*;)?" + code + "(;[0-9;]*)?m");
    return std::regex_search(screen, attribute);
}

TEST_F(RunView, NoColorLeavesTheColoursOutButKeepsBold) {
    struct Case {
        std::map<std::string, std::string> env;
        bool coloured;
    };
    // The empty NO_COLOR case expects colours, as with no NO_COLOR at all.
    const std::vector<Case> cases = {
        {{}, true},
        {{{"NO_COLOR", "1"}}, false},
        // Only a value turns the colours off.
        {{{"NO_COLOR", ""}}, true},
    };
    write_project();
    add_request("health", "/health");
    add_request("wrong status", "/status/500", "validate:\n  status: 200\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coloured ? "coloured" : "plain");
        const auto view = start(100, 30, c.env);
        ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
        // Captured with escapes, so the SGR sequences can be searched.
        const auto screen = view->capture(TmuxSession::Escapes::With);
        // Red marks and errors, green marks, yellow keys, cyan headings.
        for (const std::string colour : {"31", "32", "33", "36"})
            EXPECT_EQ(has_attribute(screen, colour), c.coloured) << colour << "\n" << screen;
        // In the plain case no foreground (30-37) or background (40-47) colour code may appear at
        // all.
        EXPECT_FALSE(!c.coloured && has_attribute(screen, "[34][0-7]")) << screen;
        EXPECT_TRUE(has_attribute(screen, "1")) << "bold stays\n" << screen;
        expect_left_with(*view, "q");
    }
}

TEST_F(RunView, ASignalDuringTheRunRestoresTheTerminalAndEndsTheProcessAsTheSignalWould) {
    write_project();
    add_request("a no content", "/status/204");
    // A 20-second answer keeps the run active while the signal arrives.
    add_request("b slow", "/slow?ms=20000");
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal_number);
        const auto view = start();
        ASSERT_TRUE(view->wait_for_text("Active: b slow")) << view->capture();
        const int pid = view->program_pid();
        ASSERT_GT(pid, 0);
        // Sent straight to the program's process, not through the terminal.
        ASSERT_EQ(::kill(pid, signal_number), 0);
        ASSERT_TRUE(view->wait_for_end()) << view->capture();
        // An exit status of 128 plus the signal number marks death by that signal; SIGTERM (15),
        // for example, gives 143.
        EXPECT_EQ(view->exit_status(), 128 + signal_number);
        expect_terminal_restored(*view);
        // The warning from the 204 was held back during the run and must still be printed before
        // the process dies.
        EXPECT_NE(view->capture().find(not_json_warning), std::string::npos)
            << "the log line held back during the run\n"
            << view->capture();
    }
}

TEST_F(RunView, AHangUpWhileWaitingEndsTheWaitWithAnErrorWhenHangUpsAreIgnored) {
    write_project();
    add_request("health", "/health");
    auto view = start(100, 30, {}, Input::Terminal, Hangups::Ignored);
    ASSERT_TRUE(view->wait_for_text("Run complete")) << view->capture();
    // A hang-up: the terminal's processes get SIGHUP, and the terminal goes.
    const int group = ::getpgid(view->program_pid());
    ASSERT_GT(group, 0);
    ASSERT_EQ(::kill(-group, SIGHUP), 0);
    // Destroying the session takes the pane and its terminal away.
    view.reset();

    const auto status = ignored_hangup_status();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls every 50 ms for up to 10 seconds for the status file that the wrapping shell writes
    // once the program ends.
    while (!std::filesystem::exists(status) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(status))
        << "the view still waits for a key from a terminal that is gone";
    // The shell writes $? with echo, so an exit status of 1 reads back as "1\n".
    EXPECT_EQ(read_file(status), "1\n")
        << "the ignored signal stays ignored, and the failed wait is an error";
}

}  // namespace
}  // namespace vexmoor::testing
