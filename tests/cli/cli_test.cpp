/*
 * Tests parse_args, which turns an argument vector into either a Cli or a ParseExit. A Cli holds
 * the chosen subcommand and the global verbose and dir options. A ParseExit carries an exit status
 * and the text for standard output and standard error. The helpers prepend a program path and
 * unwrap one alternative, recording a failure when the other comes back. The cases pin where
 * global options may stand, how files and values are kept, which flags reject values, and the
 * exact streams and statuses for help, version and usage errors.
 */
#include "cli/cli.hpp"

#include <gtest/gtest.h>

namespace vexmoor::cli {
namespace {

std::vector<std::string> with_program(std::vector<std::string> args) {
    // parse_args expects the program path as the first element, as in argv.
    args.insert(args.begin(), "/usr/local/bin/vexmoor");
    return args;
}

Cli parsed(const std::vector<std::string>& args) {
    auto result = parse_args(with_program(args));
    if (auto* exit = std::get_if<ParseExit>(&result)) {
        // A placeholder Cli is returned after the failure is recorded so the caller can keep
        // running its checks.
        ADD_FAILURE() << "exited with " << exit->status << ": " << exit->err;
        return Cli{command::Validate{}, false, std::nullopt};
    }
    return std::get<Cli>(result);
}

ParseExit exited(const std::vector<std::string>& args) {
    auto result = parse_args(with_program(args));
    if (auto* exit = std::get_if<ParseExit>(&result)) return *exit;
    ADD_FAILURE() << "parsed instead of exiting";
    // Status -1 matches none of the expected statuses, so the calling test also fails on it.
    return ParseExit{-1, {}, {}};
}

TEST(CliParse, GlobalOptionsOnEitherSideOfTheSubcommand) {
    // Each vector puts the verbose and directory options before or after run, in separate,
    // attached short (-d/p) and --dir= forms; all must yield the same Cli.
    for (const auto& args : std::vector<std::vector<std::string>>{{"run", "-v", "-d", "/p"},
                                                                  {"-v", "-d", "/p", "run"},
                                                                  {"-v", "run", "--dir=/p"},
                                                                  {"run", "-d/p", "--verbose"}}) {
        const Cli cli = parsed(args);
        EXPECT_TRUE(cli.verbose) << args[0];
        EXPECT_EQ(cli.dir, "/p") << args[0];
        EXPECT_TRUE(std::holds_alternative<command::Run>(cli.command));
    }
    // Without the options verbose is false and dir is absent rather than empty.
    const Cli plain = parsed({"validate"});
    EXPECT_FALSE(plain.verbose);
    EXPECT_EQ(plain.dir, std::nullopt);
}

TEST(CliParse, RunKeepsFilesInOrderWithRepeats) {
    // Files stay in command-line order with repeats, and --parallel after them still counts as a
    // flag.
    auto run = std::get<command::Run>(parsed({"run", "b.yaml", "a.yaml", "b.yaml", "--parallel"}).command);
    EXPECT_EQ(run.files, (std::vector<std::string>{"b.yaml", "a.yaml", "b.yaml"}));
    EXPECT_TRUE(run.parallel);
    EXPECT_FALSE(run.skip_auth);

    auto bare = std::get<command::Run>(parsed({"run"}).command);
    EXPECT_TRUE(bare.files.empty());
    EXPECT_FALSE(bare.parallel);
}

TEST(CliParse, FilesMayBeNamedLikeSubcommandsOrOptions) {
    // Words after run that match subcommand names are files; after "--" even an option-shaped
    // word, value included, is a file.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"run", "help", "validate", "init"}, {"help", "validate", "init"}},
        // After "--" a word is a file, even one that reads like a flag with a value.
        {{"run", "--", "--parallel=x.yaml"}, {"--parallel=x.yaml"}},
    };
    for (const auto& [args, files] : cases) {
        auto run = std::get<command::Run>(parsed(args).command);
        EXPECT_EQ(run.files, files) << args[1];
        EXPECT_FALSE(run.parallel) << args[1];
    }
}

TEST(CliParse, InitOptionsAreOptionalAndKeptAsTyped) {
    auto bare = std::get<command::Init>(parsed({"init"}).command);
    EXPECT_EQ(bare.name, std::nullopt);
    EXPECT_EQ(bare.url, std::nullopt);

    auto full =
        std::get<command::Init>(parsed({"init", "-n", "shop", "-u", "http://127.0.0.1:8080"}).command);
    EXPECT_EQ(full.name, "shop");
    EXPECT_EQ(full.url, "http://127.0.0.1:8080");

    // Values are kept verbatim, spaces and colons included, whether separate or attached with =.
    auto spaced = std::get<command::Init>(parsed({"init", "--name", " a: b ", "--url=x y"}).command);
    EXPECT_EQ(spaced.name, " a: b ");
    EXPECT_EQ(spaced.url, "x y");

    // An empty value, separate or after =, gives an empty name, distinct from an absent one.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"init", "--name", ""}, {"init", "--name="}}) {
        auto empty = std::get<command::Init>(parsed(args).command);
        EXPECT_EQ(empty.name, "") << args[1];
        EXPECT_EQ(empty.url, std::nullopt);
    }
    // An empty attached value must not swallow the next argument.
    auto followed = std::get<command::Init>(parsed({"init", "--name=", "-u", "x"}).command);
    EXPECT_EQ(followed.name, "");
    EXPECT_EQ(followed.url, "x");
}

TEST(CliParse, FlagsOfTheOtherSubcommands) {
    EXPECT_TRUE(std::get<command::Auth>(parsed({"auth", "--token-only"}).command).token_only);
    EXPECT_FALSE(std::get<command::Auth>(parsed({"auth"}).command).token_only);
    EXPECT_TRUE(std::get<command::Update>(parsed({"update", "--check"}).command).check);
    EXPECT_FALSE(std::get<command::Update>(parsed({"update"}).command).check);
    EXPECT_TRUE(std::get<command::Run>(parsed({"run", "--skip-auth"}).command).skip_auth);
}

struct ExitCase {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected to contain, on standard output
    const char* err;  // expected to contain, on standard error
};

TEST(CliParse, HelpVersionAndUsageErrors) {
    // Version flags work only before a subcommand, boolean flags reject any attached value, even
    // an empty one, and a missing value for -d is reported under --dir; arguments are counted with
    // the program path as 0, so the invalid file name is Argument 2.
    const std::vector<ExitCase> cases = {
        {{"--version"}, 0, "vexmoor 0.1.0\n", ""},
        {{"-V"}, 0, "vexmoor 0.1.0\n", ""},
        {{"--help"}, 0, "Usage: vexmoor [OPTIONS] SUBCOMMAND", ""},
        {{"-h"}, 0, "Validate configuration files", ""},
        {{"help"}, 0, "Usage: vexmoor [OPTIONS] SUBCOMMAND", ""},
        {{"help", "run"}, 0, "Usage: vexmoor run [OPTIONS] [FILES]...", ""},
        {{"run", "--help"}, 0, "Specific request files to run (default: all in requests/)", ""},
        {{"-h", "init"}, 0, "Base URL for the API", ""},
        {{"--verbose"}, 2, "", "A subcommand is required"},
        {{"-d", "/p"}, 2, "", "A subcommand is required"},
        {{"bogus"}, 2, "", "bogus"},
        {{"--bogus", "run"}, 2, "", "--bogus"},
        {{"validate", "--check"}, 2, "", "--check"},
        {{"run", "--version"}, 2, "", "--version"},
        {{"init", "-V"}, 2, "", "-V"},
        {{"run", "-x"}, 2, "", "-x"},
        {{"init", "--name"}, 2, "", "--name"},
        {{"run", "-d"}, 2, "", "--dir"},
        {{"help", "bogus"}, 2, "", "bogus"},
        {{"run", "\xff.yaml"},
         2,
         "",
         "Argument 2 is not valid UTF-8 text\nUsage: vexmoor [OPTIONS] SUBCOMMAND\nRun with --help for more "
         "information.\n"},
        {{"--verbose=false", "run"}, 2, "", "verbose"},
        {{"run", "--parallel=yes"}, 2, "", "parallel"},
        {{"--verbose=true", "validate"}, 2, "", "Unexpected value 'true' for '--verbose'"},
        {{"auth", "--token-only=true"}, 2, "", "Usage: vexmoor auth"},
        {{"run", "--skip-auth="}, 2, "", "--skip-auth"},
    };
    for (const auto& c : cases) {
        const ParseExit exit = exited(c.args);
        // The label is the first one or two arguments, enough to tell cases apart in failure
        // output.
        const std::string label = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(exit.status, c.status) << label;
        if (c.status == 0) {
            EXPECT_NE(exit.out.find(c.out), std::string::npos) << label << "\n" << exit.out;
            EXPECT_EQ(exit.err, "") << label;
        } else {
            EXPECT_EQ(exit.out, "") << label;
            EXPECT_NE(exit.err.find(c.err), std::string::npos) << label << "\n" << exit.err;
            // Every usage error, whatever its cause, carries both the usage line and the --help
            // hint on standard error.
            EXPECT_NE(exit.err.find("Usage: "), std::string::npos) << label;
            EXPECT_NE(exit.err.find("--help"), std::string::npos) << label;
        }
    }
}

TEST(CliParse, NoArgumentsShowsTheRootHelpAsAnError) {
    // With no arguments the root help still appears, but on standard error with status 2,
    // identical to what --help prints on standard output.
    const ParseExit none = exited({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, exited({"--help"}).out);
}

TEST(CliParse, HelpListsSubcommandsInOrderAndGlobalsAfterOwnOptions) {
    const std::string root = exited({"--help"}).out;
    std::size_t last = 0;
    // Each subcommand must appear on its own indented line after the previous one, pinning the
    // order init, run, auth, validate, update, help.
    for (const char* name :
         {"\n  init ", "\n  run ", "\n  auth ", "\n  validate ", "\n  update ", "\n  help "}) {
        const std::size_t at = root.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name;
        last = at;
    }

    const std::string init = exited({"init", "--help"}).out;
    EXPECT_NE(init.find("-n,--name NAME"), std::string::npos);
    // In a subcommand's help its own options come first, then the globals -v and -d, and the
    // top-level --version is not offered.
    EXPECT_LT(init.find("Base URL for the API"), init.find("-v,--verbose"));
    EXPECT_LT(init.find("-v,--verbose"), init.find("-d,--dir DIR"));
    EXPECT_EQ(init.find("--version"), std::string::npos);
}

TEST(CliParse, UsageNamesTheProgramByItsFileName) {
    // Only the file name of the program path, vx, appears in the usage line, not its directory.
    auto result = parse_args({"./tools/vx", "--help"});
    EXPECT_NE(std::get<ParseExit>(result).out.find("Usage: vx [OPTIONS]"), std::string::npos);
}

}  // namespace
}  // namespace vexmoor::cli
