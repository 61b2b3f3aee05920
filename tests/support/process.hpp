#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vexmoor::testing {

// Variables to replace in a child's environment; nullopt unsets one.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

enum class StandardStream { input, output, error };

struct TerminalSize {
    unsigned short columns = 80;
    unsigned short rows = 24;
};

struct ProcessOptions {
    std::optional<std::filesystem::path> cwd;
    EnvironmentChanges env;
    // Written to the child's standard input, which then closes (on a terminal
    // it stays open: end the text with "\x04" to send end-of-file).
    std::string stdin_text;
    // The child is killed with everything it started once this has passed,
    // and the test fails.
    int timeout_seconds = 60;
    // The streams that share one pseudo-terminal, the child's controlling
    // terminal, in place of pipes. What the child writes there arrives in
    // `terminal`, with the terminal's "\r\n" line ends.
    std::set<StandardStream> on_terminal;
    TerminalSize terminal_size;
};

struct ProcessResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
    std::string terminal;
    bool timed_out = false;
};

// The child's environment: this process's own, less any proxy settings,
// with the network guard as proxy (unless `changes` names a proxy variable:
// then the test's are the only ones), then `changes` applied.
std::vector<std::string> child_environment(const EnvironmentChanges& changes);

// A started child that leads a process group of its own. The destructor of
// a child not yet waited for kills the group and reaps the child.
class ChildProcess {
public:
    // The descriptors that become the child's standard streams; -1 keeps this
    // process's own.
    struct Streams {
        int input = -1;
        int output = -1;
        int error = -1;
        // A pseudo-terminal among them that becomes the controlling terminal.
        int controlling_terminal = -1;
    };

    // `argv[0]` without a slash is looked up on the PATH of `environment`.
    // Throws std::runtime_error when the child cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::optional<std::filesystem::path>& cwd, const Streams& streams);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Signals every process of the group; a no-op once the child was reaped.
    void signal_group(int signal) const;
    // Waits for the child: its exit status, or -1 when a signal ended it.
    // Later calls give the same status.
    int wait();
    // As wait(), but after `grace` the group is killed and the test fails.
    int wait_at_most(std::chrono::milliseconds grace, const std::string& what);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// What the system says of a process by its id: its state letter ('Z' for
// one that has ended and waits to be reaped) and its parent. Nothing when
// there is no such process (Linux /proc).
struct ProcessStatus {
    char state = 0;
    pid_t parent = -1;
};
std::optional<ProcessStatus> process_status(pid_t pid);
// Whether the process still runs: it exists and has not ended.
bool process_running(pid_t pid);

// A release manifest on loopback where nothing listens: a run's automatic
// update check fails at once instead of looking for the real release server.
inline constexpr const char* unreachable_manifest_url = "https://127.0.0.1:1/updates/stable.json";

// Runs a program to its end, capturing what it writes. The child always gets
// HOME and XDG_DATA_HOME inside a temporary directory, and
// VEXMOOR_UPDATE_MANIFEST_URL set to `unreachable_manifest_url`, unless `env`
// sets them.
// A connection that reached the network guard during the run fails the test.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The `vexmoor` binary under test, with the given arguments.
ProcessResult run_vexmoor(const std::vector<std::string>& args, const ProcessOptions& options = {});

// Options whose environment drops the colour switches, so that the
// developer's shell cannot change what a run prints.
ProcessOptions plain_output();

// vexmoor with standard error on a terminal and standard output on a pipe,
// as when a user redirects only the output.
ProcessResult run_vexmoor_with_terminal_stderr(const std::vector<std::string>& args,
                                               const EnvironmentChanges& env);

}  // namespace vexmoor::testing
