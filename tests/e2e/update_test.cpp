/*
 * End-to-end tests of the self-updater. They run vexmoor with HOME and XDG_DATA_HOME in a
 * temporary home and take the manifest URL and archives from a local ReleaseServer. Tests that
 * swap use a copy of the binary in a temporary install directory, so it can be overwritten. Tests
 * set the updater's state and staged files directly through the updater library, run commands,
 * then read the state back and compare the program file byte for byte. Other helpers build
 * releases of a chosen size, cap file size so a swap or an unpacking fails part-way, and hold the
 * updater's file lock to show what waits or is skipped.
 */
#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_lock.hpp"
#include "platform/version.hpp"
#include "support/archives.hpp"
#include "support/http_server.hpp"
#include "support/process.hpp"
#include "support/release_server.hpp"
#include "support/support.hpp"
#include "updater/lock.hpp"
#include "updater/staged_binary.hpp"
#include "updater/state.hpp"

namespace vexmoor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every manifest entry and staged record in these tests uses this build's own update target.
const std::string target(platform::UPDATE_TARGET);
// The exact standard output line after a release has been downloaded and staged. Several tests
// require output to begin with it.
constexpr const char* downloaded_line = "Update v0.2.0 downloaded and will be used on next restart.\n";
// What the new release's executable does when it runs.
constexpr const char* new_binary = "#!/bin/sh\necho \"vexmoor 0.2.0 ran with $*\"\n";

// Masks every run of digits followed by "ms" as <ms>, so that the outputs of two runs can be
// compared despite timing.
std::string without_durations(const std::string& text) {
    static const std::regex duration("[0-9]+ms");
    return std::regex_replace(text, duration, "<ms>");
}

// A release whose executable is `size` bytes long, so that writing it takes
// a while and a cut archive ends inside it: a script with a long comment of
// digits that a gzip stream cannot shrink much.
std::string release_of_size(std::size_t size) {
    // A fixed seed makes the filler the same bytes on every run. `exit 0` stops the shell before
    // the comment line. For example, 512 KiB yields text, then size - text.size() - 1 digits, then
    // a newline, which is exactly `size` bytes. `size` must exceed text.size() + 1.
    std::mt19937_64 generator(7);
    std::string text = std::string(new_binary) + "exit 0\n#";
    std::string filler(size - text.size() - 1, '0');
    for (char& c : filler) c = static_cast<char>('0' + generator() % 10);
    return text + filler + "\n";
}

// 512 KiB, which is above the limit that under_file_size_limit sets.
std::string large_release() { return release_of_size(512uz * 1024); }

// Starts under a file-size limit of 384 KiB (768 blocks of 512 bytes), below
// the large release's size: the copy beside the executable fails part-way,
// while the state file, a download of the release and the unpacking of half
// of it still fit.
std::vector<std::string> under_file_size_limit(const fs::path& program, std::vector<std::string> args) {
    // trap '' XFSZ ignores the signal sent when the limit is passed, so a too-large write fails
    // with "File too large" instead of killing the process. exec keeps the limit for the program,
    // which gets `program` as $0 and `args` as $@.
    std::vector<std::string> argv{"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 768; exec \"$0\" \"$@\"",
                                  program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A user's home with a data directory, and runs of vexmoor against the local
// release server (or with `env` changed further).
class UpdateEndToEnd : public ::testing::Test {
protected:
    // The updater's directory under XDG_DATA_HOME as options() sets it. The state file, lock,
    // downloads and staged files live here.
    fs::path data_dir() const { return home_.path() / "data" / "vexmoor"; }
    fs::path state_file() const { return data_dir() / "updater-state.json"; }
    // The same paths the program computes for this data directory, used to find the lock file and
    // the staged binary's place.
    updater::UpdaterPaths paths() const { return updater::UpdaterPaths::under(data_dir()); }

    // The lock that a process busy with the updater holds.
    platform::FileLock hold_updater_lock() const {
        // The directory must exist before the lock file inside it can be created.
        fs::create_directories(data_dir());
        auto lock = platform::FileLock::try_acquire(updater::lock_file_path(paths()));
        // Both the outer and the inner result of try_acquire must hold a lock; otherwise setup
        // throws.
        if (!lock || !*lock) throw std::runtime_error("the updater lock is taken");
        return std::move(**lock);
    }

    // A ready record of 0.2.0 whose staged file is `binary`, as a download
    // leaves it.
    fs::path stage_ready(const std::string& binary) const {
        // Writes the binary where the updater would stage 0.2.0 and registers it with
        // record_staged_binary. It then saves a fresh state whose staged update names that file
        // for this target and is marked ready.
        auto staged = paths().staged_binary_path_for("0.2.0");
        home_.write(fs::relative(staged, home_.path()), binary);
        EXPECT_TRUE(updater::record_staged_binary(staged));
        auto state = updater::UpdaterState::initial();
        state.staged_update = updater::StagedUpdate{"0.2.0", target, "u", "s", "a", staged.string(), true};
        write_state(state);
        return staged;
    }

    ProcessOptions options() const {
        ProcessOptions options = plain_output();
        options.env["HOME"] = home_.path().string();
        options.env["XDG_DATA_HOME"] = (home_.path() / "data").string();
        // The release server's variables come last, after the temporary home and data directory,
        // and overwrite any entry with the same name.
        for (const auto& [name, value] : server_.environment()) options.env[name] = value;
        return options;
    }
    ProcessOptions unreachable() const {
        auto changed = options();
        // Only the manifest URL changes, to the one the tests treat as unreachable.
        changed.env["VEXMOOR_UPDATE_MANIFEST_URL"] = unreachable_manifest_url;
        return changed;
    }

    ProcessResult vexmoor(const std::vector<std::string>& args, const ProcessOptions& options) const {
        return run_vexmoor(args, options);
    }

    updater::UpdaterState saved_state() const {
        // If the state cannot be parsed, the test fails but keeps going, and the initial state is
        // returned so later checks fail on values instead of crashing.
        auto state = updater::parse_state_text(read_file(state_file()));
        EXPECT_TRUE(state) << read_file(state_file());
        return state ? std::move(*state) : updater::UpdaterState::initial();
    }

    void write_state(const updater::UpdaterState& state) const {
        fs::create_directories(state_file().parent_path());
        // Uses state_file_text, the same serialisation the program reads. The directory is created
        // first.
        home_.write(fs::relative(state_file(), home_.path()), updater::state_file_text(state));
    }

    // A project whose one request the fixture API answers.
    void write_project() const {
        // The base URL is the fixture API, and its one request expects status 200, so a run
        // reports "Passed:   1".
        project_.write(".vexmoor/config.yaml", "name: e2e\nbase_url: " + api_.url() + "\n");
        project_.write(".vexmoor/requests/health.yaml",
                       "name: health\nendpoint: /health\nvalidate:\n  status: 200\n");
    }
    std::vector<std::string> run_args() const { return {"run", "--dir", project_.path().string()}; }

    TempDir home_;
    TempDir project_;
    ReleaseServer server_;
    FixtureServerProcess api_;
};

TEST_F(UpdateEndToEnd, CheckReportsTheNewerReleaseAndDownloadsNothing) {
    server_.publish("0.2.0", target, new_binary);
    // --check fetches only the manifest. There are no archive requests and the state records
    // "available"; the build reports itself as 0.1.0.
    const auto result = vexmoor({"update", "--check"}, options());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Update available: 0.1.0 -> 0.2.0\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(server_.archive_requests(), 0u);
    EXPECT_EQ(saved_state().last_check_result, "available");
}

TEST_F(UpdateEndToEnd, UpToDate) {
    // A manifest whose version is the running 0.1.0 means the build is up to date.
    server_.set_manifest(manifest_json("0.1.0", {{"a.zip", target, "zip", "u", "s"}}));
    const auto result = vexmoor({"update"}, options());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "vexmoor 0.1.0 is up to date\n");
}

TEST_F(UpdateEndToEnd, AnUnreachableServerFailsTheCommandAndRecordsNothing) {
    auto state = updater::UpdaterState::initial();
    state.last_check_result = "up_to_date";
    // A prior state is written first, so the byte comparison afterwards shows that a failed check
    // rewrote nothing at all.
    write_state(state);
    const auto before = read_file(state_file());
    const auto result = vexmoor({"update"}, unreachable());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("✗ HTTP error: ")) << result.err;
    EXPECT_EQ(read_file(state_file()), before);
}

TEST_F(UpdateEndToEnd, ADownloadedReleaseReplacesTheExecutableAtTheNextStart) {
    // A copy of the program whose file the swap may replace.
    TempDir install;
    const auto program = install.path() / "vexmoor";
    fs::copy_file(vexmoor_binary(), program);
    server_.publish("0.2.0", target, new_binary);

    // The update runs through the copy, so the copy's file is the one the next start replaces.
    const auto update = run_process({program.string(), "update"}, options());
    ASSERT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(update.out, downloaded_line);
    EXPECT_EQ(saved_state().last_check_result, "downloaded");

    // The next start swaps, then runs its command with the code it started with.
    const auto project = install.path() / "project";
    // After the swap, init still succeeds with the old code, and the applied notice is the only
    // line on standard error.
    const auto swapped = run_process({program.string(), "init", "--dir", project.string()}, options());
    EXPECT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_EQ(swapped.err, "Update v0.2.0 applied.\n");
    EXPECT_TRUE(fs::exists(project / ".vexmoor" / "config.yaml"));
    EXPECT_EQ(read_file(program), new_binary);
    const auto state = saved_state();
    EXPECT_EQ(state.last_check_result, "applied");
    EXPECT_FALSE(state.staged_update);
    EXPECT_FALSE(state.last_error);
    // current_version is looked for in the raw file text, with its JSON spacing.
    EXPECT_NE(read_file(state_file()).find("\"current_version\": \"0.2.0\""), std::string::npos);

    // From then on the new release is the program.
    const auto next = run_process({program.string(), "validate"}, options());
    // The new release is the shell script, which echoes the arguments it was given.
    EXPECT_EQ(next.out, "vexmoor 0.2.0 ran with validate\n");
}

TEST_F(UpdateEndToEnd, AFailedSwapIsReportedRecordedAndTriedAgainAtEveryStart) {
    TempDir install;
    const auto program = install.path() / "vexmoor";
    fs::copy_file(vexmoor_binary(), program);
    // The staged release is 512 KiB, so under the 384 KiB limit the copy beside the executable
    // fails. Each of the two starts reports it, leaves the record ready for the next try, and then
    // runs validate, which fails as usual.
    stage_ready(large_release());

    const std::string message =
        "Updater error: failed to replace current "
        "binary: File too large (os error 27)";
    for (int start = 0; start < 2; ++start) {
        const auto result = run_process(
            under_file_size_limit(program, {"validate", "--dir", project_.path().string()}), options());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Update apply failed: " + message +
                                  "\n✗ Project not initialized. Run 'vexmoor init' first.\n");
        const auto saved = saved_state();
        EXPECT_EQ(saved.last_error, message);
        EXPECT_EQ(saved.last_check_result, "error");
        ASSERT_TRUE(saved.staged_update);
        EXPECT_TRUE(saved.staged_update->ready);
    }
    // The program file is untouched, byte for byte.
    EXPECT_EQ(read_file(program), read_file(vexmoor_binary()));
    // The half-made copy beside the executable is gone again.
    EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator()), 1);
}

// The same version staged, a swap that fails, then a damaged download of
// that version whose digest matches its archive: the next start installs the
// release first staged, whole, or nothing.
TEST_F(UpdateEndToEnd, AFailedUnpackingAfterAFailedSwapNeverInstallsABrokenFile) {
    TempDir install;
    const auto program = install.path() / "vexmoor";
    fs::copy_file(vexmoor_binary(), program);
    const auto release = large_release();
    server_.publish("0.2.0", target, release);
    // With no limit, update downloads and stages the whole large release.
    const auto staged = run_process({program.string(), "update"}, options());
    ASSERT_EQ(staged.out, downloaded_line) << staged.err;

    const std::string swap_failure =
        "Updater error: failed to replace current "
        "binary: File too large (os error 27)";
    // The first swap under the limit fails and leaves that staged release in place.
    const auto failed_swap = run_process(
        under_file_size_limit(program, {"validate", "--dir", project_.path().string()}), options());
    ASSERT_TRUE(failed_swap.err.starts_with("Update apply failed: " + swap_failure)) << failed_swap.err;

    const auto cut = install.path() / "cut.tar.gz";
    // A tar.gz of the same release cut to half its bytes. The digest is taken over the cut bytes,
    // so the download passes its checksum and only the decompression can fail.
    write_archive(cut, ArchiveKind::TarGz, {{"release/vexmoor", release, EntryType::File, 0755}});
    fs::resize_file(cut, fs::file_size(cut) / 2);
    const auto cut_bytes = read_file(cut);
    server_.set_archive("vexmoor.tar.gz", cut_bytes);
    // The manifest still names 0.2.0, the version that is already staged.
    server_.set_manifest(manifest_json(
        "0.2.0",
        {{"vexmoor.tar.gz", target, "tar.gz", server_.file_url("vexmoor.tar.gz"), sha256_hex(cut_bytes)}}));
    // The swap at its start fails again, then the unpacking.
    const auto damaged = run_process(under_file_size_limit(program, {"update"}), options());
    EXPECT_EQ(damaged.status, 1);
    // Status 1, with both failures in order: the swap at start, then the unpacking of the damaged
    // archive.
    EXPECT_EQ(damaged.err, "Update apply failed: " + swap_failure + "\n✗ IO error: truncated gzip input\n");
    // The earlier staged update must survive the failed unpacking.
    ASSERT_TRUE(saved_state().staged_update);

    const auto next =
        run_process({program.string(), "validate", "--dir", project_.path().string()}, options());
    EXPECT_EQ(next.err,
              "Update v0.2.0 applied.\n✗ Project not initialized. Run "
              "'vexmoor init' first.\n");
    // Without the limit, the next start installs the release that was first staged, all of it.
    // Both the byte comparison and a run of the new script check this.
    const auto installed = read_file(program);
    EXPECT_TRUE(installed == release) << "an executable of " << installed.size() << " bytes";
    EXPECT_EQ(run_process({program.string(), "validate"}, options()).out,
              "vexmoor 0.2.0 ran with validate\n");
}

TEST_F(UpdateEndToEnd, AStagedFileThatHasGoneIsDroppedQuietly) {
    auto state = updater::UpdaterState::initial();
    const auto gone = home_.path() / "staged" / "0.2.0" / "vexmoor";
    // The record points at a path that was never created. The start drops the record and saves the
    // error and the "error" result, and prints only the command's own message.
    state.staged_update = updater::StagedUpdate{"0.2.0", target, "u", "s", "a", gone.string(), true};
    write_state(state);
    const auto result = vexmoor({"validate", "--dir", project_.path().string()}, options());
    EXPECT_EQ(result.err, "✗ Project not initialized. Run 'vexmoor init' first.\n");
    const auto saved = saved_state();
    EXPECT_EQ(saved.last_error, "staged binary missing: " + gone.string());
    EXPECT_EQ(saved.last_check_result, "error");
    EXPECT_FALSE(saved.staged_update);
}

TEST_F(UpdateEndToEnd, TheFirstRunChecksAndPrintsTheDownloadFirst) {
    write_project();
    server_.publish("0.2.0", target, new_binary);
    // On an empty data directory, the first run checks and downloads before running, so the
    // download line comes before the test summary.
    const auto result = vexmoor(run_args(), options());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with(downloaded_line)) << result.out;
    EXPECT_NE(result.out.find("Passed:   1"), std::string::npos) << result.out;
    EXPECT_EQ(saved_state().last_check_result, "downloaded");
}

TEST_F(UpdateEndToEnd, AnUnreachableServerLeavesTheRunAsItWouldBe) {
    write_project();
    auto quiet = updater::UpdaterState::initial();
    quiet.settings.auto_check = false;
    write_state(quiet);
    // With automatic checks off, the first run gives the baseline. After the state file is
    // removed, the second run checks against the unreachable URL.
    const auto without = vexmoor(run_args(), unreachable());
    fs::remove(state_file());

    const auto started = updater::utc_now();
    // `started` is read before this run, so the recorded check time must be at or after it.
    // Status, standard error and output with durations masked must match the baseline exactly.
    const auto with = vexmoor(run_args(), unreachable());
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(without_durations(with.out), without_durations(without.out));
    EXPECT_EQ(with.err, without.err);
    const auto state = saved_state();
    EXPECT_EQ(state.last_check_result, "error");
    ASSERT_TRUE(state.last_error);
    EXPECT_TRUE(state.last_error->starts_with("HTTP error: ")) << *state.last_error;
    ASSERT_TRUE(state.last_check_at);
    EXPECT_GE(*state.last_check_at, started);

    // The failure shows with --verbose, as a debug line of the commands.
    fs::remove(state_file());
    const auto verbose = vexmoor({"run", "--verbose", "--dir", project_.path().string()}, unreachable());
    EXPECT_NE(verbose.err.find("automatic update check failed: HTTP error: "), std::string::npos)
        << verbose.err;
}

TEST_F(UpdateEndToEnd, TheAutomaticCheckWaitsSixHoursAndNeedsBothSwitches) {
    write_project();
    server_.set_manifest(manifest_json("0.1.0", {{"a.zip", target, "zip", "u", "s"}}));
    struct Case {
        const char* label;
        std::chrono::seconds age;
        bool auto_check;
        bool auto_download;
        bool checks;
    };
    // A check happens only when the last one is at least six hours old, 21600 s exactly counting,
    // and both switches are on. A check time 60 s in the future is not due.
    const std::vector<Case> cases = {
        {"a minute ago", 60s, true, true, false},          {"21600 seconds ago", 21600s, true, true, true},
        {"in the future", -60s, true, true, false},        {"auto_check off", 86400s, false, true, false},
        {"auto_download off", 86400s, true, false, false},
    };
    for (const auto& c : cases) {
        auto state = updater::UpdaterState::initial();
        state.settings.auto_check = c.auto_check;
        state.settings.auto_download = c.auto_download;
        state.last_check_at = updater::utc_now() - c.age;
        write_state(state);
        const auto before = server_.manifest_requests();
        const auto result = vexmoor(run_args(), options());
        EXPECT_EQ(result.status, 0) << c.label << ": " << result.err;
        // The difference counts only the manifest fetches this one run made.
        EXPECT_EQ(server_.manifest_requests() - before, c.checks ? 1u : 0u) << c.label;
    }
    // `update` checks whatever the settings say.
    const auto before = server_.manifest_requests();
    // `update --check` fetches even though the last case left auto_download off.
    EXPECT_EQ(vexmoor({"update", "--check"}, options()).out, "vexmoor 0.1.0 is up to date\n");
    EXPECT_EQ(server_.manifest_requests() - before, 1u);
}

TEST_F(UpdateEndToEnd, OnlyRunAndAuthCheckAndOnlyInAProjectDirectory) {
    const auto checks_for = [&](const std::vector<std::string>& args) {
        // The state file is removed each time, so no earlier check time can make a check not due.
        fs::remove(state_file());
        const auto before = server_.manifest_requests();
        vexmoor(args, options());
        return server_.manifest_requests() - before;
    };
    server_.set_manifest(manifest_json("0.1.0", {{"a.zip", target, "zip", "u", "s"}}));
    const auto dir = project_.path().string();
    EXPECT_EQ(checks_for({"run", "--dir", dir}),
              0u);  // no .vexmoor: the project load fails first
    EXPECT_EQ(checks_for({"auth", "--dir", dir}), 0u);
    fs::create_directories(project_.path() / ".vexmoor");
    EXPECT_EQ(checks_for({"run", "--dir", dir}),
              1u);  // no config.yaml, checked all the same
    EXPECT_EQ(checks_for({"auth", "--dir", dir}), 1u);
    // validate and init never check, even where a .vexmoor directory exists.
    EXPECT_EQ(checks_for({"validate", "--dir", dir}), 0u);
    EXPECT_EQ(checks_for({"init", "--dir", (project_.path() / "other").string()}), 0u);
}

TEST_F(UpdateEndToEnd, TheDownloadLineComesBeforeTheToken) {
    project_.write(".vexmoor/config.yaml", "name: e2e\nbase_url: " + api_.url() + "\n");
    project_.write(".env", "DEMO_PASSWORD=secret\n");
    project_.write(".vexmoor/auth.yaml", fixture_login_yaml);
    server_.publish("0.2.0", target, new_binary);
    const auto result = vexmoor({"auth", "--token-only", "--dir", project_.path().string()}, options());
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(result.out.starts_with(downloaded_line)) << result.out;
    // The download line must come first, followed by exactly 33 more bytes of output.
    EXPECT_EQ(result.out.size(), std::string(downloaded_line).size() + 33) << result.out;
}

TEST_F(UpdateEndToEnd, AnUnreadableStateFileIsOnlyADebugLine) {
    write_project();
    // A state file that is not JSON is reported only at debug level, twice: once during bootstrap
    // and once at the later load. No check happens, and the file is left exactly as written.
    home_.write(fs::relative(state_file(), home_.path()), "{ not json");
    const auto quiet = vexmoor(run_args(), options());
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("updater"), std::string::npos) << quiet.err;

    const auto verbose = vexmoor({"run", "--verbose", "--dir", project_.path().string()}, options());
    EXPECT_NE(verbose.err.find("failed to load updater state during bootstrap: "
                               "JSON parsing error: "),
              std::string::npos)
        << verbose.err;
    EXPECT_NE(verbose.err.find("failed to load updater state: JSON parsing error: "), std::string::npos)
        << verbose.err;
    EXPECT_EQ(server_.manifest_requests(), 0u);
    EXPECT_EQ(read_file(state_file()), "{ not json");
}

// What a process killed in the middle of the updater's work leaves, and
// what it may not touch.
TEST_F(UpdateEndToEnd, AStartThatHoldsTheLockRemovesWhatAKilledProcessLeft) {
    TempDir install;
    const auto program = install.path() / "vexmoor";
    fs::copy_file(vexmoor_binary(), program);
    // Temporary names for the swap, the state write, the download and the staging, each a dotted
    // name with a suffix, 64 KiB each.
    const std::vector<fs::path> leftovers = {
        install.path() / ".vexmoor.update-0a1b2c3d4e5f",
        data_dir() / ".updater-state.json.tmp-0a1b2c3d4e5f",
        data_dir() / "downloads" / "0.2.0" / ".vexmoor.tar.gz.tmp-0a1b2c3d4e5f",
        data_dir() / "staged" / "0.2.0" / ".vexmoor.tmp-0a1b2c3d4e5f",
    };
    // Whole download and staged files, which the cleanup must leave alone.
    const std::vector<fs::path> kept = {
        data_dir() / "downloads" / "0.2.0" / "vexmoor.tar.gz",
        data_dir() / "staged" / "0.2.0" / "vexmoor",
    };
    const auto put = [](const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    };
    for (const auto& path : leftovers) put(path, std::string(64uz * 1024, 'x'));
    for (const auto& path : kept) put(path, "whole");
    const auto remaining = [&] {
        std::size_t count = 0;
        for (const auto& path : leftovers) count += fs::exists(path) ? 1 : 0;
        return count;
    };
    const std::vector<std::string> validate{program.string(), "validate", "--dir", project_.path().string()};
    {
        // Another process is at work: these may be its files.
        const auto lock = hold_updater_lock();
        // While the test holds the lock, the start removes none of the leftovers.
        run_process(validate, options());
        EXPECT_EQ(remaining(), leftovers.size());
    }
    // With the lock free, the start removes all four leftovers. The kept files keep their contents
    // and the program file is unchanged.
    run_process(validate, options());
    EXPECT_EQ(remaining(), 0u);
    for (const auto& path : kept) EXPECT_EQ(read_file(path), "whole") << path;
    EXPECT_EQ(read_file(program), read_file(vexmoor_binary()));
}

TEST_F(UpdateEndToEnd, WhileAnotherProcessHoldsTheLockNothingOfTheUpdaterRuns) {
    TempDir install;
    const auto program = install.path() / "vexmoor";
    fs::copy_file(vexmoor_binary(), program);
    write_project();
    server_.publish("0.3.0", target, new_binary);
    // A ready 0.2.0 is staged while the server offers 0.3.0.
    stage_ready(new_binary);
    {
        const auto lock = hold_updater_lock();
        // Neither the swap nor the due automatic check waits for it.
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::string> run{program.string()};
        const auto args = run_args();
        run.insert(run.end(), args.begin(), args.end());
        const auto ran = run_process(run, options());
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_NE(ran.out.find("Passed:   1"), std::string::npos) << ran.out;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        // Under the lock, the run skips both the swap and the manifest fetch, finishes within 5 s,
        // and leaves standard error empty.
        EXPECT_EQ(server_.manifest_requests(), 0u);
        EXPECT_EQ(read_file(program), read_file(vexmoor_binary()));

        // `update` waits a little for the other process, then says why it stops.
        const auto updated = run_process({program.string(), "update"}, options());
        // update fails with status 1, names the lock file in its message, and fetches nothing.
        EXPECT_EQ(updated.status, 1);
        EXPECT_EQ(updated.err, "✗ Updater error: another vexmoor process is updating (it holds " +
                                   updater::lock_file_path(paths()).string() +
                                   "); try again when it has finished\n");
        EXPECT_EQ(server_.manifest_requests(), 0u);
    }
    const auto next =
        run_process({program.string(), "validate", "--dir", project_.path().string()}, options());
    // Once the lock is released, validate applies the staged 0.2.0 and makes no check of its own.
    EXPECT_TRUE(next.err.starts_with("Update v0.2.0 applied.\n")) << next.err;
    EXPECT_EQ(read_file(program), new_binary);
}

// Many starts at once on a fresh data directory while a newer release is
// out: whatever order they take, the file on disk is the original program or
// the whole release, never a mix, and the next start has the release.
TEST_F(UpdateEndToEnd, ConcurrentStartsLeaveTheOriginalOrTheWholeRelease) {
    write_project();
    // Unpacking it takes long enough for other starts to meet it half-way.
    const auto release = release_of_size(24 << 20);
    server_.publish("0.2.0", target, release);
    const auto original = read_file(vexmoor_binary());
    const auto validate = std::vector<std::string>{"validate", "--dir", project_.path().string()};
    // Each lane runs its commands one after another, the lanes started a
    // little apart so that starts meet downloads and unpackings at every
    // stage.
    using Lane = std::vector<std::vector<std::string>>;
    struct Scenario {
        const char* label;
        std::vector<Lane> lanes;
        std::chrono::milliseconds spacing;
    };
    // Three lanes of two updates, then four lanes of eight validates each.
    std::vector<Lane> updates_beside_validates(3, Lane(2, {"update"}));
    updates_beside_validates.insert(updates_beside_validates.end(), 4, Lane(8, validate));
    // Lane i starts spacing × i after lane 0. For example, the eighth run lane waits 700 ms at 100
    // ms spacing.
    const std::vector<Scenario> scenarios = {
        {"eight lanes of two runs", std::vector<Lane>(8, Lane(2, run_args())), 100ms},
        {"updates beside back-to-back validates", updates_beside_validates, 40ms},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.label);
        // Each scenario gets its own home and install copy, so its first start meets an empty data
        // directory.
        TempDir home;
        TempDir install;
        const auto program = install.path() / "vexmoor";
        fs::copy_file(vexmoor_binary(), program);
        auto fresh = options();
        fresh.env["HOME"] = home.path().string();
        fresh.env["XDG_DATA_HOME"] = (home.path() / "data").string();
        std::vector<std::thread> lanes;
        for (std::size_t i = 0; i < scenario.lanes.size(); ++i) {
            // The threads capture by reference. That holds because every thread is joined before
            // this iteration's locals go away.
            lanes.emplace_back([&, i] {
                std::this_thread::sleep_for(scenario.spacing * i);
                for (const auto& args : scenario.lanes[i]) {
                    std::vector<std::string> argv{program.string()};
                    argv.insert(argv.end(), args.begin(), args.end());
                    run_process(argv, fresh);
                }
            });
        }
        for (auto& lane : lanes) lane.join();
        const auto installed = read_file(program);
        // During the race the file may still be the original, but any change must be the whole
        // release.
        EXPECT_TRUE(installed == original || installed == release)
            << "an executable of " << installed.size() << " bytes";
        // One more start, with no race, must leave the release installed.
        run_process({program.string(), "validate"}, fresh);
        EXPECT_TRUE(read_file(program) == release) << "the release was not installed";
    }
}

}  // namespace
}  // namespace vexmoor::testing
