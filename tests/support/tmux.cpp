/*
 * Drives a program inside a real terminal by running a private tmux server as a child process and
 * issuing one tmux command per call. The constructor starts the server on a socket in its own
 * temporary directory and waits until that socket accepts connections. Only then does it create a
 * detached session whose pane runs the recording shell around the program with a minimal
 * environment. Each later query or action goes through tmux() against the same socket, while
 * ended, exit_status and modes_restored read the files the shell leaves in the directory.
 */
#include "support/tmux.hpp"

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include "support/network_guard.hpp"

namespace vexmoor::testing {

namespace {

std::string tmux_binary() {
    // The first executable candidate is used.
    for (const char* candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/opt/homebrew/bin/tmux"})
        if (::access(candidate, X_OK) == 0) return candidate;
    throw std::runtime_error("tmux is not installed (scripts/install-deps.sh installs it)");
}

// Records the modes and the status around the program; $1 is the directory
// for the records, the rest is the program and its arguments. The pane then
// stays alive (tmux shows no cursor on a dead pane) until the server goes.
// A program that a test ends with SIGQUIT leaves no core file behind.
constexpr const char* recording_shell =
    "dir=$1; shift; ulimit -c 0; stty -g > \"$dir/before\"; \"$@\"; echo $? > \"$dir/status\"; "
    "stty -g > \"$dir/after\"; touch \"$dir/done\"; exec sleep 600";

std::string read_trimmed(const std::filesystem::path& path) {
    std::string text = read_file(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

template <typename Check>
bool wait_until(std::chrono::seconds timeout, Check check) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a condition met during the final 50 ms sleep still
    // counts.
    return check();
}

bool accepts_connections(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // sun_path must also hold the terminating null, so a path of exactly its size is already too
    // long.
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        throw std::runtime_error("the tmux socket's path is too long: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A client must not meet a socket that does not listen yet: it would start a
// server of its own, as a daemon that nothing ends.
void wait_until_serving(const ServerProcess& server, const std::filesystem::path& socket,
                        const std::filesystem::path& log) {
    const bool serving = wait_until(std::chrono::seconds(10), [&] {
        // When the server has exited, waiting is pointless, so this throws at once with its log.
        if (server.exited()) throw std::runtime_error("the tmux server ended at once: " + read_file(log));
        return accepts_connections(socket);
    });
    if (!serving) throw std::runtime_error("the tmux server did not start: " + read_file(log));
}

}  // namespace

TmuxSession::TmuxSession(int width, int height, const std::vector<std::string>& command,
                         const std::map<std::string, std::string>& env)
    : socket_(dir_.path() / "tmux.socket") {
    // With the status line off, every captured row belongs to the pane.
    const auto config = dir_.write("tmux.conf", "set -g status off\nset -g default-terminal screen\n");
    const auto log = dir_.path() / "server.log";
    server_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{tmux_binary(), "-D", "-S", socket_.string(), "-f", config.string()}, log);
    wait_until_serving(*server_, socket_, log);
    // env -i clears the inherited environment, so the program sees only the variables listed after
    // it; env applies them in order, so entries from `env` added later override the defaults.
    std::vector<std::string> args{
        "new-session",  "-d", "-x",          std::to_string(width), "-y", std::to_string(height), "--",
        "/usr/bin/env", "-i", "TERM=screen", "PATH=/usr/bin:/bin"};
    // The program stays behind the network guard like every other child.
    for (const auto& entry : network_guard().proxy_environment()) args.push_back(entry);
    args.push_back(std::string("VEXMOOR_UPDATE_MANIFEST_URL=") + unreachable_manifest_url);
    for (const auto& [name, value] : env) args.push_back(fmt::format("{}={}", name, value));
    // sh -c takes the script, then "sh" as $0, the record directory as $1 and the command as the
    // rest, matching the script's shift.
    args.insert(args.end(), {"/bin/sh", "-c", recording_shell, "sh", dir_.path().string()});
    args.insert(args.end(), command.begin(), command.end());
    tmux(args);
}

// The server ends by its process id when server_ goes; its terminal then
// hangs up, which ends the program in it.
TmuxSession::~TmuxSession() = default;

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{tmux_binary(), "-S", socket_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    // TMUX is removed so that a setting from an enclosing tmux session does not reach the client.
    options.env = {{"TMUX", std::nullopt}};
    options.timeout_seconds = 20;
    const auto result = run_process(argv, options);
    if (result.status != 0) throw std::runtime_error("tmux " + args.front() + " failed: " + result.err);
    return result.out;
}

std::string TmuxSession::capture(Escapes escapes) const {
    std::vector<std::string> args{"capture-pane", "-p"};
    // -e keeps the colour and attribute escape sequences in the captured text.
    if (escapes == Escapes::With) args.push_back("-e");
    return tmux(args);
}

std::vector<std::string> TmuxSession::rows() const {
    std::vector<std::string> out;
    std::istringstream lines(capture());
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxSession::resize(int width, int height) const {
    tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::pane_format(const std::string& format) const {
    auto out = tmux({"display-message", "-p", format});
    // The single trailing newline is dropped so that the value can be compared or parsed as it is.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::seconds timeout) const {
    return wait_until(timeout, [&] { return capture().find(text) != std::string::npos; });
}

// The shell touches done only after writing status and after, so its existence means all three
// records are complete.
bool TmuxSession::ended() const { return std::filesystem::exists(dir_.path() / "done"); }

bool TmuxSession::wait_for_end(std::chrono::seconds timeout) const {
    return wait_until(timeout, [&] { return ended(); });
}

// The status file holds the shell's $?, so a program ended by signal N reads as 128 plus N.
int TmuxSession::exit_status() const { return std::stoi(read_trimmed(dir_.path() / "status")); }

bool TmuxSession::modes_restored() const {
    // stty -g prints every setting in one line, so equal lines mean each mode came back.
    return read_trimmed(dir_.path() / "before") == read_trimmed(dir_.path() / "after");
}

int TmuxSession::server_pid() const { return server_->pid(); }

int TmuxSession::program_pid() const {
    // pane_pid is the recording shell; the program is the process under /proc whose parent is that
    // shell, and -1 means none was found.
    const int shell = std::stoi(pane_format("#{pane_pid}"));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto status = process_status(std::stoi(name));
        if (status && status->parent == shell) return std::stoi(name);
    }
    return -1;
}

}  // namespace vexmoor::testing
