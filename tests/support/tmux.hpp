#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/daemons.hpp"
#include "support/support.hpp"

namespace vexmoor::testing {

// A program running in a real terminal: a detached tmux session on a private
// server (its own socket), no status line. The program runs under a small
// shell that records the terminal modes before and after it and its exit
// status, and then keeps the pane open. The server runs in the foreground as
// a child of the test, never as a daemon: the session ends it by its process
// id on every way out, and a test runner that kills a timed-out test with
// its children takes the server and the program along.
class TmuxSession {
public:
    // `env` is the program's whole environment besides TERM, PATH, the
    // network guard's proxy settings and an unreachable release manifest
    // (`env` may replace any of them).
    TmuxSession(int width, int height, const std::vector<std::string>& command,
                const std::map<std::string, std::string>& env);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    enum class Escapes { Without, With };
    // The visible screen, one line per row, trailing blanks removed.
    std::string capture(Escapes escapes = Escapes::Without) const;
    std::vector<std::string> rows() const;

    // tmux key names: "q", "Escape", "M-q", "Enter", ...
    void send_keys(const std::vector<std::string>& keys) const;
    void resize(int width, int height) const;
    // A tmux format of the pane, e.g. "#{alternate_on}".
    std::string pane_format(const std::string& format) const;

    // Waits until the screen shows `text`; false on timeout.
    bool wait_for_text(const std::string& text,
                       std::chrono::seconds timeout = std::chrono::seconds(30)) const;
    // Waits until the program and its shell have ended; false on timeout.
    bool wait_for_end(std::chrono::seconds timeout = std::chrono::seconds(30)) const;
    bool ended() const;

    // After wait_for_end: the program's status as the shell saw it (128 + N
    // when signal N ended it), and whether the terminal modes came back.
    int exit_status() const;
    bool modes_restored() const;
    // The program itself (the child of the recording shell).
    int program_pid() const;
    // The tmux server.
    int server_pid() const;

private:
    std::string tmux(const std::vector<std::string>& args) const;

    TempDir dir_;
    std::filesystem::path socket_;
    std::unique_ptr<ServerProcess> server_;
};

}  // namespace vexmoor::testing
