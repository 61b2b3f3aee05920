/*
 * Checks get_environment_variables, which takes a project directory and returns the process
 * environment merged with the entries of a `.env` file in it, the process winning on any name both
 * hold. The parsing tests read a baseline from an empty temporary directory and subtract it with
 * from_env_file, so only what the file added is compared. The other tests read entries straight
 * from the merged map.
 */
#include "request/env.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::request {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The entries that the `.env` file contributed: everything whose name the
// process environment does not hold.
Variables from_env_file(const Variables& all, const Variables& process) {
    // Keeps an entry only when the baseline lacks its name. A file entry whose name the process
    // also holds would vanish here, so the VXT_ names in the cases must be absent from the process
    // environment.
    Variables own;
    for (const auto& [name, value] : all)
        if (!process.contains(name)) own.emplace(name, value);
    return own;
}

// One parsing case: label names the case in failure output, content is written byte for byte to
// `.env`, and expected is what from_env_file should leave.
struct EnvFileCase {
    const char* label;
    std::string content;
    Variables expected;
};

TEST(EnvironmentVariablesTest, ParsesEnvFileLines) {
    const EnvFileCase cases[] = {
        {"later line wins", "VXT_A=1\nVXT_A=2\n", {{"VXT_A", "2"}}},
        {"blanks around name and value", "VXT_KEY = some value  \n", {{"VXT_KEY", "some value"}}},
        {"split at the first equals sign", "VXT_TOKEN=abc=def", {{"VXT_TOKEN", "abc=def"}}},
        {"quotes and hashes are part of the value",
         "VXT_Q=\"quoted\"\nVXT_X=1 # note\n",
         {{"VXT_Q", "\"quoted\""}, {"VXT_X", "1 # note"}}},
        {"comments, blank lines and lines without equals add nothing",
         "# VXT_C=1\n\n   \n  # VXT_D=2\nVXT_NOEQUALS\n",
         {}},
        {"a line beginning with equals gives the empty name", "=empty\n", {{"", "empty"}}},
        {"empty value", "VXT_E=\n", {{"VXT_E", ""}}},
        {"no export keyword", "export VXT_F=1\n", {{"export VXT_F", "1"}}},
        {"CRLF line ends", "VXT_A=1\r\nVXT_B=2\r\n", {{"VXT_A", "1"}, {"VXT_B", "2"}}},
        {"a carriage return alone does not split", "VXT_A=1\rVXT_B=2\n", {{"VXT_A", "1\rVXT_B=2"}}},
        {"last line without a line feed", "VXT_A=1\nVXT_B=2", {{"VXT_A", "1"}, {"VXT_B", "2"}}},
        {"Unicode white space is trimmed",
         "\xC2\xA0VXT_U\xE3\x80\x80=\xE2\x80\x83v a\xC2\xA0\n\xE2\x80\xA8# comment\n",
         {{"VXT_U", "v a"}}},
        {"non-ASCII text is kept", "VXT_N=gr\xC3\xBC\xC3\x9F\n", {{"VXT_N", "gr\xC3\xBC\xC3\x9F"}}},
        {"one byte that is not UTF-8 drops the whole file", "VXT_A=1\nVXT_B=\xFF\n", {}},
        {"an encoded surrogate is not UTF-8", "VXT_A=\xED\xA0\x80\n", {}},
        {"an overlong encoding is not UTF-8", "VXT_A=\xC0\xAF\n", {}},
    };
    // The baseline is read once, from a directory with no `.env`, and reused for every case.
    TempDir empty;
    const Variables process = get_environment_variables(empty.path());
    for (const auto& c : cases) {
        // A fresh directory per case, so no earlier case's file is read.
        TempDir dir;
        dir.write(".env", c.content);
        EXPECT_EQ(from_env_file(get_environment_variables(dir.path()), process), c.expected) << c.label;
    }
}

TEST(EnvironmentVariablesTest, ProcessEnvironmentIsLoadedAndWins) {
    ScopedEnv shadowed("VXT_SHADOWED", "from process");
    ScopedEnv only_process("VXT_ONLY_PROCESS", "p");
    TempDir dir;
    dir.write(".env", "VXT_SHADOWED=from file\nVXT_ONLY_FILE=f\n");
    const Variables variables = get_environment_variables(dir.path());
    EXPECT_EQ(variables.at("VXT_SHADOWED"), "from process");
    EXPECT_EQ(variables.at("VXT_ONLY_PROCESS"), "p");
    EXPECT_EQ(variables.at("VXT_ONLY_FILE"), "f");
}

// A file that fails UTF-8 decoding contributes nothing, yet the process entries still come back.
TEST(EnvironmentVariablesTest, InvalidEnvFileStillLoadsProcessEnvironment) {
    ScopedEnv process("VXT_PROCESS", "p");
    TempDir dir;
    dir.write(".env", "VXT_FILE=\xFF");
    const Variables variables = get_environment_variables(dir.path());
    EXPECT_FALSE(variables.contains("VXT_FILE"));
    EXPECT_EQ(variables.at("VXT_PROCESS"), "p");
}

TEST(EnvironmentVariablesTest, ProcessEntriesThatAreNotTextAreSkipped) {
    // A value that is not valid text is left out while its valid neighbour stays.
    ScopedEnv bad("VXT_BAD", "\xFF\xFE");
    ScopedEnv good("VXT_GOOD", "g");
    TempDir dir;
    const Variables variables = get_environment_variables(dir.path());
    EXPECT_FALSE(variables.contains("VXT_BAD"));
    EXPECT_EQ(variables.at("VXT_GOOD"), "g");
}

TEST(EnvironmentVariablesTest, OnlyAFileNamedEnvInTheProjectDirectoryCounts) {
    TempDir empty;
    const Variables process = get_environment_variables(empty.path());

    // Only a file directly in the given directory counts: one in a subdirectory adds nothing.
    TempDir nested;
    nested.write(".vexmoor/.env", "VXT_INSIDE=1\n");
    EXPECT_TRUE(from_env_file(get_environment_variables(nested.path()), process).empty());

    TempDir directory;
    std::filesystem::create_directory(directory.path() / ".env");
    EXPECT_TRUE(from_env_file(get_environment_variables(directory.path()), process).empty());

    TempDir device;
    // Reading /dev/zero never reaches an end of file, so the call returning at all is part of the
    // check.
    std::filesystem::create_symlink("/dev/zero", device.path() / ".env");
    EXPECT_TRUE(from_env_file(get_environment_variables(device.path()), process).empty());

    TempDir fifo;
    // With no writer, opening a FIFO for reading blocks, so this also checks that the call
    // returns. ASSERT ends the test if the FIFO cannot be made.
    ASSERT_EQ(::mkfifo((fifo.path() / ".env").c_str(), 0600), 0);
    EXPECT_TRUE(from_env_file(get_environment_variables(fifo.path()), process).empty());

    // A directory that does not exist yields exactly the baseline, compared whole rather than
    // through from_env_file.
    EXPECT_EQ(get_environment_variables(empty.path() / "missing"), process);
}

}  // namespace
}  // namespace vexmoor::request
