#pragma once

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/support.hpp"

namespace vexmoor::testing {

struct TerminalRun {
    int status = -1;
    std::string out;       // standard output, a pipe
    std::string terminal;  // what reached standard error, a terminal
};

// Runs vexmoor with standard error on a pseudo-terminal and standard output on
// a pipe, as when a user redirects only the output. HOME and XDG_DATA_HOME
// point into a temporary directory and the update manifest at nothing;
// `env` replaces further variables.
inline TerminalRun run_vexmoor_with_terminal_stderr(
    const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env) {
    TempDir home;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        ::setenv("VEXMOOR_UPDATE_MANIFEST_URL", unreachable_manifest_url, 1);
        for (const auto& [name, value] : env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        for (int fd : {out[0], out[1], master, slave}) ::close(fd);
        std::vector<char*> argv{const_cast<char*>(vexmoor_binary())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(slave);
    TerminalRun run;
    bool out_open = true, terminal_open = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((out_open || terminal_open) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {terminal_open ? master : -1, POLLIN, 0}};
        if (::poll(fds, 2, 100) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            bool& open = i == 0 ? out_open : terminal_open;
            // A pseudo-terminal reports EIO once the child side is closed.
            if (n <= 0)
                open = false;
            else
                (i == 0 ? run.out : run.terminal).append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace vexmoor::testing
