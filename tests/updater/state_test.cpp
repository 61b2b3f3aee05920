/*
 * Tests the updater's saved state. UpdaterPaths lays out directories under a root, UpdaterState
 * loads and saves updater-state.json there, and parse_rfc3339 and format_rfc3339 convert its
 * times. With no file, loading gives defaults without touching disk. Save creates the directories,
 * and a save that stops part-way leaves the old file whole. The expected texts fix the saved
 * layout byte for byte, and each error case fixes its message, line and column.
 */
#include "updater/state.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/support.hpp"

namespace vexmoor::updater {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Exact bytes save writes for the initial state: two-space indent, fixed key order, every empty
// optional written as null rather than left out, and a final newline.
constexpr std::string_view default_state_text = R"({
  "schema_version": 1,
  "current_version": "0.1.0",
  "last_check_at": null,
  "last_seen_version": null,
  "last_check_result": null,
  "last_error": null,
  "staged_update": null,
  "settings": {
    "auto_check": true,
    "auto_download": true,
    "channel": "stable"
  }
}
)";

constexpr std::string_view full_state_text = R"({
  "schema_version": 1,
  "current_version": "9.9.9",
  "last_check_at": "2026-12-14T13:10:00.250Z",
  "last_seen_version": "0.2.0",
  "last_check_result": "downloaded",
  "last_error": "tab\t\"quote\" \\ é \u0001",
  "staged_update": {
    "version": "0.2.0",
    "target": "x86_64-apple-darwin",
    "archive_url": "https://127.0.0.1/vexmoor.tar.gz",
    "archive_sha256": "abc",
    "archive_path": "/d/downloads/0.2.0/vexmoor.tar.gz",
    "unpacked_binary_path": "/d/staged/0.2.0/vexmoor",
    "ready": true
  },
  "settings": {
    "auto_check": false,
    "auto_download": true,
    "channel": "beta"
  }
}
)";

// Records a test failure when text does not parse and returns a default time, so the caller can
// still compare.
UtcTime at(std::string_view text) {
    auto time = parse_rfc3339(text);
    EXPECT_TRUE(time) << text;
    return time ? *time : UtcTime{};
}

// Writes text as the state file in a fresh directory and returns load's error message. When load
// succeeds, it records a failure and returns an empty string.
std::string load_error(std::string_view text) {
    TempDir dir;
    const auto paths = UpdaterPaths::under(dir.path());
    dir.write("updater-state.json", text);
    auto state = UpdaterState::load(paths);
    EXPECT_FALSE(state) << text;
    return state ? "" : state.error().message();
}

TEST(UpdaterPaths, NamesEverythingUnderTheRoot) {
    const auto paths = UpdaterPaths::under("/data/vexmoor");
    EXPECT_EQ(paths.bin_dir, "/data/vexmoor/bin");
    EXPECT_EQ(paths.downloads_dir, "/data/vexmoor/downloads");
    EXPECT_EQ(paths.staged_dir, "/data/vexmoor/staged");
    EXPECT_EQ(paths.state_file, "/data/vexmoor/updater-state.json");
    // The staged binary sits in a directory named after the version, and the archive in a matching
    // downloads directory.
    EXPECT_EQ(paths.staged_binary_path_for("0.2.0"), "/data/vexmoor/staged/0.2.0/vexmoor");
    EXPECT_EQ(paths.archive_path_for("0.2.0", "vexmoor.tar.gz"),
              "/data/vexmoor/downloads/0.2.0/vexmoor.tar.gz");
}

TEST(UpdaterPaths, DetectFollowsTheDataDirectoryLookup) {
    using testing::ScopedEnv;
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        ScopedEnv home("HOME", "/home/someone");
        // An absolute XDG_DATA_HOME takes precedence over HOME.
        EXPECT_EQ(UpdaterPaths::detect()->root, "/xdg/data/vexmoor");
    }
    {
        // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
        ScopedEnv xdg("XDG_DATA_HOME", "relative");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(UpdaterPaths::detect()->root, "/home/someone/.local/share/vexmoor");
    }
    {
        // An empty HOME falls back to the user database, which has an entry
        // for whoever runs the tests.
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", "");
        // Which home the user database gives is not known here, so only the root's shape is
        // checked.
        const auto detected = UpdaterPaths::detect();
        ASSERT_TRUE(detected);
        EXPECT_TRUE(detected->root.is_absolute());
        EXPECT_EQ(detected->root.filename(), "vexmoor");
    }
}

TEST(UpdaterState, NoFileIsTheDefaultAndTheFirstSaveCreatesEverything) {
    TempDir dir;
    const auto paths = UpdaterPaths::under(dir.path() / "root");
    // No state file exists yet, so load returns the defaults and must not create the root.
    auto state = UpdaterState::load(paths);
    ASSERT_TRUE(state);
    EXPECT_FALSE(std::filesystem::exists(paths.root));
    EXPECT_EQ(state->current_version, "0.1.0");
    EXPECT_TRUE(state->settings.auto_check);
    EXPECT_TRUE(state->settings.auto_download);
    EXPECT_EQ(state->settings.channel, "stable");

    // The first save makes the root and all three subdirectories, not only the state file's
    // parent.
    ASSERT_TRUE(UpdaterState::save(*state, paths));
    for (const auto& directory : {paths.root, paths.bin_dir, paths.downloads_dir, paths.staged_dir})
        EXPECT_TRUE(std::filesystem::is_directory(directory)) << directory;
    EXPECT_EQ(testing::read_file(paths.state_file), default_state_text);
}

TEST(UpdaterState, RoundTripsEveryFieldInTheFileLayout) {
    TempDir dir;
    const auto paths = UpdaterPaths::under(dir.path());
    dir.write("updater-state.json", full_state_text);
    auto state = UpdaterState::load(paths);
    ASSERT_TRUE(state) << state.error().message();
    // The running program's version replaces the stored one on every load.
    EXPECT_EQ(state->current_version, "0.1.0");
    EXPECT_EQ(state->last_check_at, at("2026-12-14T13:10:00.250Z"));
    EXPECT_EQ(state->last_error, "tab\t\"quote\" \\ é \x01");
    ASSERT_TRUE(state->staged_update);
    EXPECT_TRUE(state->staged_update->ready);
    EXPECT_FALSE(state->settings.auto_check);
    EXPECT_EQ(state->settings.channel, "beta");

    // With current_version set back to the file's value, the written text must equal the input
    // byte for byte. That checks key order, escaping, null handling and the time format at once.
    state->current_version = "9.9.9";
    EXPECT_EQ(state_file_text(*state), full_state_text);
}

TEST(UpdaterState, WritesTimesInUtcWithThreeSixOrNineFractionDigits) {
    // Worked conversions: 02:00 at +02:00 is 00:00 UTC, and 23:30 at -01:00 on the last day of a
    // year carries into the next year at 00:30. One fraction digit pads to three, six stay six,
    // nine stay nine, ten are cut to nine, and an all-zero fraction is dropped. Lowercase t and z
    // are accepted.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"2026-01-01T02:00:00+02:00", "2026-01-01T00:00:00Z"},
        {"2025-12-31T23:30:00-01:00", "2026-01-01T00:30:00Z"},
        {"2026-12-14T13:10:00.5Z", "2026-12-14T13:10:00.500Z"},
        {"2026-12-14T13:10:00.000001z", "2026-12-14T13:10:00.000001Z"},
        {"2026-12-14t13:10:00.123456789Z", "2026-12-14T13:10:00.123456789Z"},
        {"2026-12-14T13:10:00.1234567891Z", "2026-12-14T13:10:00.123456789Z"},
        {"2026-12-14T13:10:00.000Z", "2026-12-14T13:10:00Z"},
        // Leading zeros of a fraction are digits, not padding.
        {"2026-12-14T13:10:00.012345678Z", "2026-12-14T13:10:00.012345678Z"},
        {"2026-12-14T13:10:00.000012Z", "2026-12-14T13:10:00.000012Z"},
        {"2026-12-14T13:10:00.05Z", "2026-12-14T13:10:00.050Z"},
        // Every year a four-digit year can write, far past what a nanosecond
        // time point holds (1677 to 2262).
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        {"1013-12-14T13:10:00.250Z", "1013-12-14T13:10:00.250Z"},
        {"1677-09-21T23:59:59Z", "1677-09-21T23:59:59Z"},
        {"2262-04-12T00:00:00Z", "2262-04-12T00:00:00Z"},
        {"2262-04-11T23:00:00-01:00", "2262-04-12T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
        {"0000-01-01T00:30:00+00:30", "0000-01-01T00:00:00Z"},
    };
    // Each pair is checked both ways: formatting the parsed input gives the written form, and
    // parsing the written form gives the same instant.
    for (const auto& [stored, written] : cases) {
        EXPECT_EQ(format_rfc3339(at(stored)), written) << stored;
        EXPECT_EQ(at(written), at(stored)) << written;
    }
    // Past the four-digit years in UTC: a leap second or an offset that
    // carries the time over either end could not be written back.
    for (const char* text :
         {"2026-02-30T00:00:00Z", "2026-01-01T24:00:00Z", "2026-01-01T00:00:00", "2026-01-01 00:00:00+0200",
          "2026-01-01T00:00:00.Z", "yesterday", "9999-12-31T23:59:60Z", "9999-12-31T23:30:00-01:00",
          "0000-01-01T00:00:00+00:01", "10000-01-01T00:00:00Z"})
        EXPECT_FALSE(parse_rfc3339(text)) << text;
}

TEST(UpdaterState, ReadingRefusesWhatIsNotAStateRecord) {
    // Only schema_version, current_version and settings are present, so the cases show which inner
    // settings faults are found and where.
    const auto with_settings = [](std::string_view settings) {
        return "{\"schema_version\": 1, \"current_version\": \"0.1.0\", \"settings\": " +
               std::string(settings) + "}";
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "JSON parsing error: EOF while parsing a value at line 1 column 0"},
        {"{\"schema_version\": 2, \"current_version\": \"0.1.0\"}",
         "JSON parsing error: missing field `settings` at line 1 column 49"},
        {with_settings("{\"auto_check\": true, \"auto_download\": true}"),
         "JSON parsing error: missing field `channel` at line 1 column 105"},
        {with_settings("{\"auto_download\": true}"),
         "JSON parsing error: missing field `auto_check` at line 1 column 85"},
        {with_settings("{\"auto_check\": 1, \"auto_download\": true, \"channel\": \"s\"}"),
         "JSON parsing error: invalid type: integer `1`, expected a boolean at line 1 column 78"},
        {with_settings("\"on\""),
         "JSON parsing error: invalid type: string \"on\", expected struct UpdaterSettings at "
         "line 1 column 66"},
        {with_settings("[true, false]"),
         "JSON parsing error: invalid length 2, expected struct UpdaterSettings with 3 elements at line 1 "
         "column 75"},
        {"{\"schema_version\": 1, \"schema_version\": 1}",
         "JSON parsing error: duplicate field `schema_version` at line 1 column 38"},
        {"{\"schema_version\": -1}",
         "JSON parsing error: invalid value: integer `-1`, expected u32 at line 1 column 21"},
        {"{\"schema_version\": 4294967296}",
         "JSON parsing error: invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
        {"{\"schema_version\": 1.0}",
         "JSON parsing error: invalid type: floating point `1.0`, expected u32 at line 1 column 22"},
        {"[1, \"0.1.0\"]",
         "JSON parsing error: invalid length 2, expected struct UpdaterState with 8 elements at line 1 "
         "column 12"},
        {std::string(default_state_text) + "{}",
         "JSON parsing error: trailing characters at line 15 column 1"},
        {std::string(default_state_text) + "x",
         "JSON parsing error: trailing characters at line 15 column 1"},
        {"{\n  \"last_check_at\": \"soon\"\n}",
         "JSON parsing error: invalid RFC 3339 date and time \"soon\" at line 2 column 25"},
        {"{\"staged_update\": {\"version\": \"0.2.0\", \"target\": \"t\", \"archive_url\": \"u\", "
         "\"archive_sha256\": \"s\", \"archive_path\": \"p\", \"unpacked_binary_path\": \"b\"}}",
         "JSON parsing error: missing field `ready` at line 1 column 146"},
        {std::string(200, '[') + std::string(200, ']'),
         "JSON parsing error: recursion limit exceeded at line 1 column 129"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(load_error(text), message) << text;
}

TEST(UpdaterState, SchemaVersionIsCheckedAfterTheRecordIsRead) {
    std::string text(default_state_text);
    // 19 is the length of "schema_version": 1, so only the digit changes.
    text.replace(text.find("\"schema_version\": 1"), 19, "\"schema_version\": 2");
    // The message is an updater error, not a JSON one, so the whole record parses before the
    // version is tested.
    EXPECT_EQ(load_error(text), "Updater error: unsupported updater state schema version: 2");
}

TEST(UpdaterState, UnknownKeysAreSkippedAndDroppedByTheNextSave) {
    TempDir dir;
    const auto paths = UpdaterPaths::under(dir.path());
    std::string text(default_state_text);
    // An unknown key whose value nests an object, array, integer, float, null and string goes
    // after the opening brace. Another unknown key goes inside settings. Both must be skipped.
    text.insert(1, "\"extra\": {\"deep\": [1, 2.5, null, \"x\"]}, ");
    // 9 is the length of "channel" with its quotes.
    text.replace(text.find("\"channel\""), 9, "\"colour\": true, \"channel\"");
    dir.write("updater-state.json", text);
    auto state = UpdaterState::load(paths);
    ASSERT_TRUE(state) << state.error().message();
    ASSERT_TRUE(UpdaterState::save(*state, paths));
    // save writes only the known fields, so the output is exactly the default text.
    EXPECT_EQ(testing::read_file(paths.state_file), default_state_text);
}

TEST(UpdaterState, ArrayFormAndNullsReadLikeTheObjectForm) {
    TempDir dir;
    const auto paths = UpdaterPaths::under(dir.path());
    // Array positions follow key order: schema_version, current_version, last_check_at,
    // last_seen_version, last_check_result, last_error, staged_update, settings. Null reads as an
    // empty optional, as in the object form.
    dir.write(
        "updater-state.json",
        "[1, \"9.9.9\", \"2026-01-01T00:00:00Z\", null, \"error\", null, null, [true, false, \"stable\"]]\n");
    auto state = UpdaterState::load(paths);
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_EQ(state->last_check_result, "error");
    EXPECT_FALSE(state->staged_update);
    EXPECT_FALSE(state->settings.auto_download);
}

TEST(UpdaterState, UnreadableFilesAreIoErrors) {
    TempDir dir;
    const auto paths = UpdaterPaths::under(dir.path());
    // A directory in the state file's place cannot be read as a file, giving the OS text with
    // errno 21.
    std::filesystem::create_directories(paths.state_file);
    EXPECT_EQ(UpdaterState::load(paths).error().message(), "IO error: Is a directory (os error 21)");

    TempDir other;
    // Text that is not valid UTF-8 is reported as an IO error, before any JSON message could
    // arise.
    other.write("updater-state.json", "{\"current_version\": \"\xff\"}");
    const auto invalid = UpdaterState::load(UpdaterPaths::under(other.path()));
    EXPECT_EQ(invalid.error().message(), "IO error: stream did not contain valid UTF-8");
}

TEST(UpdaterState, RecordErrorKeepsTheStagedUpdate) {
    auto state = UpdaterState::initial();
    state.last_seen_version = "0.2.0";
    // Fields are given in declaration order, with ready set to true.
    state.staged_update = StagedUpdate{"0.2.0", "t", "u", "s", "a", "b", true};
    const auto before = utc_now();
    // record_error sets the error, the result "error" and the check time. It leaves
    // last_seen_version and staged_update as they were.
    UpdaterState::record_error(state, "boom");
    EXPECT_EQ(state.last_error, "boom");
    EXPECT_EQ(state.last_check_result, "error");
    ASSERT_TRUE(state.last_check_at);
    // The check time is only bounded from below, by the time taken just before the call.
    EXPECT_GE(*state.last_check_at, before);
    EXPECT_EQ(state.last_seen_version, "0.2.0");
    EXPECT_TRUE(state.staged_update);
}

TEST(UpdaterState, WritesThatCannotCompleteLeaveTheOldFileWhole) {
    TempDir dir;
    const auto paths = UpdaterPaths::under(dir.path());
    auto state = UpdaterState::initial();
    state.last_error = "old";
    // This first save must succeed so there is an old file to protect.
    ASSERT_TRUE(UpdaterState::save(state, paths));
    const auto old_text = testing::read_file(paths.state_file);

    // A file-size limit below the new text stands in for a full disk: the
    // write stops part-way, as it would when the process dies mid-save.
    state.last_error = std::string(64uz * 1024, 'x');
    // The limit is set in a child so this test process keeps writing normally.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 4096 bytes is far below the 64 KiB error text. SIGXFSZ is ignored, so an oversize write
        // returns an error instead of killing the child.
        rlimit limit{4096, 4096};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(UpdaterState::save(state, paths) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit 1 means save reported the failed write rather than claiming success.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testing::read_file(paths.state_file), old_text);
    auto reloaded = UpdaterState::load(paths);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->last_error, "old");
    // No temporary file is left behind either.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(paths.root)) ++entries;
    EXPECT_EQ(entries, 4u);  // bin, downloads, staged and the state file
}

// The process's file-creation mask for one scope.
class ScopedUmask {
public:
    // umask returns the previous mask, which the destructor puts back. Copying is deleted so that
    // restore happens once.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

TEST(UpdaterState, ASaveKeepsTheFileModeOrGives0666LimitedByTheUmask) {
    struct Case {
        std::optional<mode_t> before;  // none: no state file yet
        mode_t umask;
        mode_t after;
    };
    // A new file gets 0666 less the umask bits: 0666 with 0022 gives 0644. An existing file keeps
    // its mode whatever the umask, so 0666 survives umask 0077.
    const Case cases[] = {
        {std::nullopt, 0000, 0666}, {std::nullopt, 0022, 0644}, {std::nullopt, 0077, 0600},
        {0600, 0000, 0600},         {0640, 0022, 0640},         {0666, 0077, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "before " << std::oct << c.before.value_or(0) << ", umask " << c.umask);
        TempDir dir;
        const auto paths = UpdaterPaths::under(dir.path());
        if (c.before) {
            // The starting file is made under the test's own umask, then chmod sets the mode being
            // checked.
            ASSERT_TRUE(UpdaterState::save(UpdaterState::initial(), paths));
            ASSERT_EQ(::chmod(paths.state_file.c_str(), *c.before), 0);
        }
        // The umask applies only to the second save, the one whose result is checked.
        const ScopedUmask mask(c.umask);
        ASSERT_TRUE(UpdaterState::save(UpdaterState::initial(), paths));
        struct stat info {};
        ASSERT_EQ(::stat(paths.state_file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
    }
}

}  // namespace
}  // namespace vexmoor::updater
