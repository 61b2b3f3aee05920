/*
 * Spawns programs for tests and collects their output. child_environment builds each child's
 * environment from this process's own, replacing the proxy variables with the network guard's
 * unless the changes name a proxy variable themselves. ChildProcess forks; the child leads a new
 * session, places its streams, resets its signals and calls execve. The parent later signals the
 * whole group and reaps it once, caching the status. run_process combines these: a temporary home,
 * a pipe or pseudo-terminal for each standard stream, a poll loop that feeds input and drains
 * output until a deadline, a group kill on timeout, and a report of guard connections as test
 * failures.
 */
#include "support/process.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "support/network_guard.hpp"
#include "support/support.hpp"

namespace vexmoor::testing {

namespace {

bool is_proxy_variable(std::string name) {
    // Lowercased so that HTTP_PROXY and http_proxy both match; the name is taken by value, so the
    // caller's string is unchanged.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "http_proxy" || name == "https_proxy" || name == "all_proxy" || name == "no_proxy";
}

void merge_entry(std::map<std::string, std::string>& merged, const std::string& entry) {
    const auto equals = entry.find('=');
    // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without '=' is dropped, and a
    // later entry overwrites an earlier one.
    if (equals != std::string::npos) merged[entry.substr(0, equals)] = entry.substr(equals + 1);
}

std::string search_path(const std::vector<std::string>& environment) {
    for (const auto& entry : environment)
        if (entry.starts_with("PATH=")) return entry.substr(5);
    return "/usr/bin:/bin";
}

// Resolved before fork, so that the child only has to call execve.
std::string resolve_program(const std::string& name, const std::vector<std::string>& environment) {
    if (name.find('/') != std::string::npos) return name;
    const auto path = search_path(environment);
    // The <= lets a trailing empty element count: "/a:" tries "/a", then "." for the empty element
    // at the end.
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const auto directory = end == start ? std::string(".") : path.substr(start, end - start);
        auto candidate = fmt::format("{}/{}", directory, name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    // When nothing matches, execve gets the bare name, fails, and the child exits with 127.
    return name;
}

std::vector<char*> null_terminated(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    // The pointers point into `strings`, which must outlive them; the const_cast is needed because
    // execve takes char* const*.
    for (const auto& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

void set_close_on_exec(int fd) { (void)::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Only async-signal-safe calls from here to execve: the parent may have
// other threads, whose locks the child inherits in whatever state they were.
void place_stream(int from, int target) {
    // A negative descriptor leaves the stream the child inherited.
    if (from < 0) return;
    // dup2 onto the same number would keep close-on-exec set, so the flag is cleared instead and
    // the stream survives execve.
    if (from == target)
        ::fcntl(from, F_SETFD, 0);
    else if (::dup2(from, target) < 0)
        ::_exit(126);
}

// Ignored signals and the signal mask survive execve; the child starts as
// from a shell instead of inheriting what the test process set.
void restore_default_signals() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    // SIGKILL and SIGSTOP cannot be changed, so sigaction would reject them.
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void become_child(const char* program, char* const* argv, char* const* envp, const char* cwd,
                               const ChildProcess::Streams& streams) {
    // A session of its own: a process group that a deadline can kill whole,
    // and room for a controlling terminal.
    if (::setsid() < 0) ::_exit(126);
    // TIOCSCTTY requires a session leader, which is why it comes after setsid().
    if (streams.controlling_terminal >= 0 && ::ioctl(streams.controlling_terminal, TIOCSCTTY, 0) != 0)
        ::_exit(126);
    place_stream(streams.input, STDIN_FILENO);
    place_stream(streams.output, STDOUT_FILENO);
    place_stream(streams.error, STDERR_FILENO);
    restore_default_signals();
    // The directory changes after the streams are placed, just before execve.
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(126);
    ::execve(program, argv, envp);
    ::_exit(127);
}

// Owns one descriptor and is movable only; it closes the descriptor on reset or destruction.
// Marking it close-on-exec means a child receives only the copies that place_stream makes with
// dup2, since dup2 clears the flag.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {
        if (fd_ >= 0) set_close_on_exec(fd_);
    }
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        // Guards against self-move, which would otherwise close the descriptor it is about to
        // keep.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    OwnedFd read;
    OwnedFd write;
};

Pipe make_pipe() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    return {OwnedFd(ends[0]), OwnedFd(ends[1])};
}

struct Terminal {
    OwnedFd controller;  // the side this process reads and writes
    OwnedFd device;      // the side the child gets as its streams
};

Terminal make_terminal(TerminalSize size) {
    int controller = -1, device = -1;
    winsize window{};
    // The child sees these columns and rows as its terminal size.
    window.ws_col = size.columns;
    window.ws_row = size.rows;
    if (::openpty(&controller, &device, nullptr, nullptr, &window) != 0)
        throw std::runtime_error("openpty failed");
    return {OwnedFd(controller), OwnedFd(device)};
}

// Writing to a child that has already closed its input must come back as
// EPIPE instead of ending the test process.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigset_t pipe_signal;
        ::sigemptyset(&pipe_signal);
        ::sigaddset(&pipe_signal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_);
    }
    ~SigpipeBlocked() {
        sigset_t pending;
        ::sigpending(&pending);
        // A SIGPIPE that became pending while blocked is consumed with sigwait, so restoring a
        // mask that allowed it does not deliver it.
        if (!::sigismember(&previous_, SIGPIPE) && ::sigismember(&pending, SIGPIPE)) {
            sigset_t pipe_signal;
            ::sigemptyset(&pipe_signal);
            ::sigaddset(&pipe_signal, SIGPIPE);
            int taken = 0;
            ::sigwait(&pipe_signal, &taken);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t previous_;
};

struct Reader {
    int fd;
    // Points at one of the ProcessResult strings.
    std::string* into;
};

struct Writer {
    int fd = -1;
    std::string_view text;
    OwnedFd* owned = nullptr;  // closed once the text is written: end of input for a pipe
};

// Whether the stream is still open after reading what was there.
bool read_available(const Reader& reader) {
    std::array<char, 65536> buffer{};
    // Reads at most 64 KiB per readiness; the poll loop calls again for the rest.
    const ssize_t n = ::read(reader.fd, buffer.data(), buffer.size());
    if (n > 0) {
        reader.into->append(buffer.data(), static_cast<std::size_t>(n));
        return true;
    }
    // A pseudo-terminal reports EIO once the child's side is closed.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Whether anything is left to write.
bool write_available(Writer& writer) {
    // The descriptor is non-blocking, so the write may be partial; remove_prefix advances past
    // what was written.
    const ssize_t n = ::write(writer.fd, writer.text.data(), writer.text.size());
    if (n > 0) writer.text.remove_prefix(static_cast<std::size_t>(n));
    const bool failed = n < 0 && errno != EINTR && errno != EAGAIN;
    // Once everything is written, or after a hard error such as EPIPE, the owned pipe end is
    // closed so the child sees end of input; a terminal writer has none.
    if (!writer.text.empty() && !failed) return true;
    if (writer.owned != nullptr) writer.owned->reset();
    return false;
}

std::string command_line(const std::vector<std::string>& argv) {
    std::string line;
    // Joined with spaces and no quoting; it only names the command in messages.
    for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
    return line;
}

bool on_terminal(const ProcessOptions& options, StandardStream stream) {
    return options.on_terminal.contains(stream);
}

// Reads every stream to its end and feeds the input, until the deadline.
// Returns false when the deadline came first.
bool exchange(std::vector<Reader> readers, Writer writer, std::chrono::steady_clock::time_point deadline) {
    // With no input, the pipe closes at once, so a child that reads stdin sees end of input
    // immediately.
    bool writing = !writer.text.empty();
    // Non-blocking, so a full pipe never stalls the loop past the deadline.
    if (writing)
        ::fcntl(writer.fd, F_SETFL, ::fcntl(writer.fd, F_GETFL) | O_NONBLOCK);
    else if (writer.owned != nullptr)
        writer.owned->reset();
    while (!readers.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline arriving while streams are still open returns false.
        if (left.count() <= 0) return false;
        std::vector<pollfd> watched;
        watched.reserve(readers.size() + 1);
        for (const auto& reader : readers) watched.push_back({reader.fd, POLLIN, 0});
        if (writing) watched.push_back({writer.fd, POLLOUT, 0});
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        // Any revents on the writer, including an error or hang-up, triggers a write attempt,
        // which then fails and stops writing.
        if (writing && watched.back().revents != 0) writing = write_available(writer);
        std::vector<Reader> still_open;
        for (std::size_t i = 0; i < readers.size(); ++i)
            if (watched[i].revents == 0 || read_available(readers[i])) still_open.push_back(readers[i]);
        readers = std::move(still_open);
    }
    return true;
}

}  // namespace

std::vector<std::string> child_environment(const EnvironmentChanges& changes) {
    std::map<std::string, std::string> merged;
    // Drops every proxy variable this process has, in any letter case.
    for (char** entry = platform::environment_block(); *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (!is_proxy_variable(text.substr(0, text.find('=')))) merge_entry(merged, text);
    }
    // If any change names a proxy variable, none of the guard's are added. For example,
    // {"NO_PROXY", nullopt} leaves the child with no proxy variable at all.
    const bool own_proxies = std::any_of(changes.begin(), changes.end(),
                                         [](const auto& change) { return is_proxy_variable(change.first); });
    if (!own_proxies)
        for (const auto& entry : network_guard().proxy_environment()) merge_entry(merged, entry);
    for (const auto& [name, value] : changes) {
        // Changes are applied last: a value overrides, and nullopt removes the name.
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::vector<std::string> environment;
    environment.reserve(merged.size());
    // std::map yields the entries sorted by name.
    for (const auto& [name, value] : merged) environment.push_back(fmt::format("{}={}", name, value));
    return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::optional<std::filesystem::path>& cwd, const Streams& streams) {
    if (argv.empty()) throw std::runtime_error("a child needs a program");
    const auto program = resolve_program(argv[0], environment);
    const auto arguments = null_terminated(argv);
    const auto variables = null_terminated(environment);
    // Built before fork, so the child reads an existing string.
    const std::string directory = cwd ? cwd->string() : std::string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // In the child, become_child never returns.
    if (pid_ == 0)
        become_child(program.c_str(), arguments.data(), variables.data(), cwd ? directory.c_str() : nullptr,
                     streams);
}

ChildProcess::~ChildProcess() {
    if (status_) return;
    // Kills the whole group, so grandchildren end too, then reaps the child.
    signal_group(SIGKILL);
    wait();
}

void ChildProcess::signal_group(int signal) const {
    // Once the child is reaped its pid may be reused, so nothing is signalled.
    if (status_) return;
    // Right after fork the child may not lead its group yet.
    if (::kill(-pid_, signal) != 0 && errno == ESRCH) ::kill(pid_, signal);
}

int ChildProcess::wait() {
    if (status_) return *status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return *status_;
}

int ChildProcess::wait_at_most(std::chrono::milliseconds grace, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int raw = 0;
    // Polls with WNOHANG every 5 ms until the grace period ends.
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
        const pid_t reaped = ::waitpid(pid_, &raw, WNOHANG);
        if (reaped == pid_)
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        else if (reaped < 0 && errno != EINTR)
            status_ = -1;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status_) return *status_;
    // After the grace period: kill the group, fail the test, then block until it is reaped.
    signal_group(SIGKILL);
    ADD_FAILURE() << what << " did not end within " << grace.count() << " ms; its process group was killed";
    return wait();
}

std::optional<ProcessStatus> process_status(pid_t pid) {
    // Reads Linux procfs; when the file cannot be read, the result is nullopt.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // pid (comm) state ppid ...; comm may hold blanks, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    ProcessStatus status;
    if (!(rest >> status.state >> status.parent)) return std::nullopt;
    return status;
}

bool process_running(pid_t pid) {
    const auto status = process_status(pid);
    // A zombie, or a pid with no status, counts as not running.
    return status && status->state != 'Z';
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    TempDir home;
    // The updater must never see the developer's real data directory.
    EnvironmentChanges changes{{"HOME", home.path().string()},
                               {"XDG_DATA_HOME", (home.path() / "data").string()},
                               {"VEXMOOR_UPDATE_MANIFEST_URL", unreachable_manifest_url}};
    // options.env is applied over these defaults and can also remove them with nullopt.
    for (const auto& [name, value] : options.env) changes[name] = value;
    const auto environment = child_environment(changes);

    Terminal terminal;
    // One pseudo-terminal is shared by every stream placed on it.
    if (!options.on_terminal.empty()) terminal = make_terminal(options.terminal_size);
    Pipe input, output, error;
    if (!on_terminal(options, StandardStream::input)) input = make_pipe();
    if (!on_terminal(options, StandardStream::output)) output = make_pipe();
    if (!on_terminal(options, StandardStream::error)) error = make_pipe();
    const auto child_side = [&](StandardStream stream, const OwnedFd& pipe_end) {
        return on_terminal(options, stream) ? terminal.device.get() : pipe_end.get();
    };
    // The fourth descriptor is the controlling terminal, or -1 when no stream uses one.
    const ChildProcess::Streams streams{
        child_side(StandardStream::input, input.read), child_side(StandardStream::output, output.write),
        child_side(StandardStream::error, error.write), terminal.device.get()};

    // Stays blocked for the whole exchange and is restored when run_process returns.
    SigpipeBlocked sigpipe_blocked;
    ChildProcess child(argv, environment, options.cwd, streams);
    // The parent closes its copies of the child's ends; otherwise the readers would never see end
    // of file, because this process would still hold the write ends and the terminal device.
    for (auto* child_end : {&terminal.device, &input.read, &output.write, &error.write}) child_end->reset();

    ProcessResult result;
    std::vector<Reader> readers;
    if (output.read.get() >= 0) readers.push_back({output.read.get(), &result.out});
    if (error.read.get() >= 0) readers.push_back({error.read.get(), &result.err});
    // The controller carries every stream placed on the terminal, all collected into
    // result.terminal.
    if (terminal.controller.get() >= 0) readers.push_back({terminal.controller.get(), &result.terminal});
    // Terminal input has no owned end, because closing the controller would also end its reading.
    const Writer writer = on_terminal(options, StandardStream::input)
                              ? Writer{terminal.controller.get(), options.stdin_text, nullptr}
                              : Writer{input.write.get(), options.stdin_text, &input.write};

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    result.timed_out = !exchange(std::move(readers), writer, deadline);
    // On timeout, the group is killed so that the wait below returns.
    if (result.timed_out) child.signal_group(SIGKILL);
    result.status = child.wait();

    const auto command = command_line(argv);
    if (result.timed_out)
        ADD_FAILURE() << command << " ran past its deadline of " << options.timeout_seconds
                      << " s; its process group was killed";
    // Every run checks the guard and attributes any connections to this command line.
    report_network_guard_connections(command);
    return result;
}

ProcessResult run_vexmoor(const std::vector<std::string>& args, const ProcessOptions& options) {
    std::vector<std::string> argv{vexmoor_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, options);
}

ProcessOptions plain_output() {
    ProcessOptions options;
    // nullopt removes these three colour variables from the child's environment.
    options.env = {{"CLICOLOR_FORCE", std::nullopt}, {"NO_COLOR", std::nullopt}, {"CLICOLOR", std::nullopt}};
    return options;
}

ProcessResult run_vexmoor_with_terminal_stderr(const std::vector<std::string>& args,
                                               const EnvironmentChanges& env) {
    ProcessOptions options;
    options.env = env;
    // Only standard error goes to a pseudo-terminal; input and output stay on pipes.
    options.on_terminal = {StandardStream::error};
    return run_vexmoor(args, options);
}

}  // namespace vexmoor::testing
