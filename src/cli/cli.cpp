/*
 * Turns the process arguments into a Cli naming one command, or a ParseExit with an exit status
 * and the text for standard output or standard error. parse first rewrites the raw arguments, then
 * a CLI11 tree built by CommandLine reads them, and finish converts the bound variables into
 * command structs. CLI11's help, version and error exceptions become ParseExits whose text
 * HelpFormatter lays out for the deepest subcommand reached.
 */
#include "cli/cli.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>

#include "platform/output.hpp"
#include "platform/utf8.hpp"

namespace vexmoor::cli {

namespace {

// Status of every usage error and of a call with no arguments; help and version exit 0.
constexpr int usage_error_status = 2;
constexpr const char* about_text = "A command-line tool for testing HTTP APIs";
constexpr const char* help_text = "Print help";

// CLI11 reads `--name=` as a name still waiting for its value and takes the
// next argument; the user meant an empty value.
std::vector<std::string> split_empty_attached_values(const std::vector<std::string>& args) {
    // Only an argument ending in its first `=` is split: `--name=` becomes `--name` and an empty
    // argument, while `--name=a=` and the too-short `--=` pass through unchanged.
    std::vector<std::string> result;
    bool options_ended = false;
    for (const auto& arg : args) {
        // The `--` itself is still copied; nothing after it is split.
        if (arg == "--") options_ended = true;
        if (!options_ended && arg.size() > 3 && arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
            result.push_back(arg.substr(0, arg.size() - 1));
            result.emplace_back();
        } else {
            result.push_back(arg);
        }
    }
    return result;
}

// CLI11 lets `--verbose=true` through as a flag's own value; a flag takes
// none. Drops any value from our flags' long forms and names the first one
// that carried a value.
std::optional<std::string> strip_flag_values(std::vector<std::string>& args) {
    // The whole text before the first `=` must match, so `--verbose=1` becomes `--verbose` but
    // `--verbosely=1` is left alone.
    static constexpr std::string_view flags[] = {"--verbose", "--skip-auth", "--parallel", "--token-only",
                                                 "--check"};
    std::optional<std::string> first;
    for (auto& arg : args) {
        if (arg == "--") break;
        const auto equals = arg.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view name = std::string_view(arg).substr(0, equals);
        if (std::find(std::begin(flags), std::end(flags), name) == std::end(flags)) continue;
        // Every match is stripped so parsing can go on; only the first is named, and finish
        // reports it, so help, version or a CLI11 error takes precedence.
        if (!first)
            first = "Unexpected value '" + arg.substr(equals + 1) + "' for '" + std::string(name) +
                    "': it takes no value";
        arg.resize(equals);
    }
    return first;
}

// CLI11's layout, changed where it would mislead: a subcommand's help also
// lists the global options (accepted there through fallthrough), the help
// flag comes last, and a list positional reads `[FILES]...`.
class HelpFormatter final : public CLI::Formatter {
public:
    // The display mode is ignored: each page has one Options group holding every listed option,
    // whatever its own group.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
        std::ostringstream out;
        out << make_description(app) << '\n' << make_usage(app, name) << make_positionals(app);
        out << make_group(get_label("Options"), false, listed_options(app));
        out << make_subcommands(app, CLI::AppFormatMode::Normal);
        return out.str();
    }

    std::string make_option_usage(const CLI::Option* opt) const override {
        std::string usage = "[" + opt->get_name(true, false) + "]";
        // This maximum marks an option without an upper bound, so run's FILES reads `[FILES]...`
        // and help's COMMAND `[COMMAND]`.
        if (opt->get_expected_max() >= CLI::detail::expected_max_vector_size) usage += "...";
        return usage;
    }

    std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
        return is_positional ? make_option_usage(opt) : CLI::Formatter::make_option_name(opt, false);
    }

    // A positional's name already says how many values it takes.
    std::string make_option_opts(const CLI::Option* opt) const override {
        return opt->get_positional() ? std::string() : CLI::Formatter::make_option_opts(opt);
    }

private:
    // An empty group hides an option; the version traps use this to stay off every page.
    static bool shown(const CLI::Option* opt) { return opt->nonpositional() && !opt->get_group().empty(); }

    // So `run --help` lists --skip-auth and --parallel, then the root's -v and -d, then -h; the
    // version flag is listed only on the root.
    static std::vector<const CLI::Option*> listed_options(const CLI::App* app) {
        auto own = app->get_options([app](const CLI::Option* opt) {
            return shown(opt) && opt != app->get_help_ptr() && opt != app->get_version_ptr();
        });
        if (const CLI::App* parent = app->get_parent()) {
            auto globals = parent->get_options([parent](const CLI::Option* opt) {
                return shown(opt) && opt != parent->get_help_ptr() && opt != parent->get_version_ptr();
            });
            own.insert(own.end(), globals.begin(), globals.end());
        }
        if (const CLI::Option* help = app->get_help_ptr()) own.push_back(help);
        if (app->get_parent() == nullptr)
            if (const CLI::Option* version = app->get_version_ptr()) own.push_back(version);
        return own;
    }
};

// Subcommands carry no version option, yet fallthrough would hand their
// `--version` to the root. These hidden flags catch it first.
struct VersionTrap {
    CLI::Option* short_flag;
    CLI::Option* long_flag;

    // group("") keeps both flags out of help, and count() afterwards tells whether this subcommand
    // saw them.
    explicit VersionTrap(CLI::App& sub)
        : short_flag(sub.add_flag("-V")->group("")), long_flag(sub.add_flag("--version")->group("")) {}

    std::optional<std::string> misused() const {
        if (short_flag->count() > 0) return "-V";
        if (long_flag->count() > 0) return "--version";
        return std::nullopt;
    }
};

// The declared command line and the variables its values land in.
class CommandLine {
public:
    // The subcommand and option pointers kept below are owned by root_ and stay valid while this
    // object lives.
    explicit CommandLine(std::string program) : program_(std::move(program)), root_(about_text, "vexmoor") {
        root_.formatter(formatter_);
        // A subcommand passes options it does not know to the root, so `vexmoor run -v` works like
        // `vexmoor -v run`.
        root_.fallthrough();
        // Exactly one subcommand: with none, CLI11 throws RequiredError, which parse turns into a
        // usage error.
        root_.require_subcommand(1);
        add_flag(root_, "-v,--verbose", verbose_, "Enable verbose diagnostic logging");
        dir_option_ =
            root_.add_option("-d,--dir", dir_, "Path to .vexmoor directory (default: current directory)")
                ->type_name("DIR");
        root_.set_help_flag("-h,--help", help_text);
        root_.set_version_flag("-V,--version", "vexmoor " + std::string(PROGRAM_VERSION), "Print version");

        init_ = add_subcommand("init", "Initialize a new API test project");
        name_option_ = init_->add_option("-n,--name", name_, "Project name")->type_name("NAME");
        url_option_ = init_->add_option("-u,--url", url_, "Base URL for the API")->type_name("URL");

        run_ = add_subcommand("run", "Run API tests");
        run_->add_option("FILES", run_args_.files,
                         "Specific request files to run (default: all in requests/)");
        add_flag(*run_, "--skip-auth", run_args_.skip_auth, "Skip authentication");
        add_flag(*run_, "--parallel", run_args_.parallel, "Run tests in parallel (for independent requests)");

        auth_ = add_subcommand("auth", "Run authentication only to get token");
        add_flag(*auth_, "--token-only", auth_args_.token_only, "Output token only (for scripting)");

        validate_ = add_subcommand("validate", "Validate configuration files");

        update_ = add_subcommand("update", "Check for or download a managed update");
        add_flag(*update_, "--check", update_args_.check, "Only check whether a newer version exists");

        help_ = add_subcommand("help", "Print this message or the help of the given subcommand");
        // An unknown topic such as `help frob` fails here as a usage error, so help_request looks
        // up only existing subcommands.
        help_->add_option("COMMAND", help_topic_, "The subcommand whose help to print")
            ->check(CLI::IsMember({"init", "run", "auth", "validate", "update", "help"}));

        for (CLI::App* sub : {init_, run_, auth_, validate_, update_, help_})
            sub->set_help_flag("-h,--help", help_text);
    }

    std::variant<Cli, ParseExit> parse(std::vector<std::string> args) {
        // Counted from 1 after the program name, so `vexmoor run` followed by one bad file name
        // reports argument 2.
        for (std::size_t i = 0; i < args.size(); ++i)
            if (!platform::is_valid_utf8(args[i]))
                return usage_error("Argument " + std::to_string(i + 1) + " is not valid UTF-8 text");
        // Stripping must come first: split first, `--verbose=` would become `--verbose` plus a
        // stray empty argument instead of being refused.
        flag_value_error_ = strip_flag_values(args);
        args = split_empty_attached_values(args);
        try {
            // CLI11 wants the arguments in reverse order, without the program name.
            std::reverse(args.begin(), args.end());
            root_.parse(args);
        } catch (const CLI::CallForHelp&) {
            // `run --help` shows run's page and `--help` alone the root's, on standard output with
            // status 0.
            return ParseExit{0, help_of(concerned_command()), {}};
        } catch (const CLI::CallForVersion& version) {
            return ParseExit{0, std::string(version.what()) + "\n", {}};
        } catch (const CLI::RequiredError& error) {
            // No subcommand parsed but input left over means an unknown first word: `vexmoor frob`
            // says that subcommand does not exist, `vexmoor --frob` that the argument was
            // unexpected.
            if (root_.get_subcommands().empty() && !root_.remaining().empty())
                return usage_error(unrecognized(root_.remaining().front()));
            return usage_error(error.what());
        } catch (const CLI::ParseError& error) {
            return usage_error(error.what());
        }
        return finish();
    }

    // The help of the root, for a call without any argument.
    std::string root_help() const { return help_of(&root_); }

private:
    static void add_flag(CLI::App& app, const char* names, bool& into, const char* help) {
        app.add_flag(names, into)->description(help);
    }

    CLI::App* add_subcommand(const char* name, const char* about) {
        CLI::App* sub = root_.add_subcommand(name, about);
        traps_.emplace_back(*sub);
        return sub;
    }

    std::variant<Cli, ParseExit> finish() {
        // Late checks in order: a flag given a value, a subcommand's -V or --version, then the
        // help subcommand, which exits 0 before any Cli is built.
        if (flag_value_error_) return usage_error(*flag_value_error_);
        for (const auto& trap : traps_)
            if (auto flag = trap.misused())
                return usage_error("The following argument was not expected: " + *flag);
        if (root_.got_subcommand(help_)) return help_request();

        // Validate is the default: exactly one subcommand was required and help has returned, so
        // if none of init, run, auth or update was given, validate was.
        Cli cli{command::Validate{}, verbose_, std::nullopt};
        // count() tells a given option from an absent one, so `--dir=` or `--name=` yields an
        // empty string rather than nothing.
        if (dir_option_->count() > 0) cli.dir = dir_;
        if (root_.got_subcommand(init_)) {
            command::Init init;
            if (name_option_->count() > 0) init.name = name_;
            if (url_option_->count() > 0) init.url = url_;
            cli.command = init;
        } else if (root_.got_subcommand(run_)) {
            cli.command = run_args_;
        } else if (root_.got_subcommand(auth_)) {
            cli.command = auth_args_;
        } else if (root_.got_subcommand(update_)) {
            cli.command = update_args_;
        }
        return cli;
    }

    ParseExit help_request() const {
        if (help_topic_.empty()) return ParseExit{0, help_of(&root_), {}};
        return ParseExit{0, help_of(root_.get_subcommand(help_topic_)), {}};
    }

    std::string unrecognized(const std::string& argument) const {
        if (argument.starts_with("-")) return "The following argument was not expected: " + argument;
        return "The subcommand " + argument + " does not exist";
    }

    // The deepest subcommand given, whose help or usage concerns the user.
    const CLI::App* concerned_command() const {
        // Follows the first parsed subcommand at each level; with none parsed, the root.
        const CLI::App* app = &root_;
        while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
        return app;
    }

    std::string display_name(const CLI::App* app) const {
        // For example `vexmoor run`, where `vexmoor` is the invoked file name.
        return app == &root_ ? program_ : program_ + " " + app->get_name();
    }

    std::string help_of(const CLI::App* app) const {
        return formatter_->make_help(app, display_name(app), {});
    }

    // Standard output stays empty; standard error gets the message, the usage of the concerned
    // command and a hint.
    ParseExit usage_error(const std::string& message) const {
        const CLI::App* app = concerned_command();
        std::string err = message + "\n";
        err += formatter_->make_usage(app, display_name(app));
        err += "Run with --help for more information.\n";
        return ParseExit{usage_error_status, {}, err};
    }

    std::string program_;
    // Shared with root_ as its formatter, and used directly for help pages and usage lines.
    std::shared_ptr<HelpFormatter> formatter_ = std::make_shared<HelpFormatter>();
    CLI::App root_;
    bool verbose_ = false;
    std::string dir_;
    CLI::Option* dir_option_ = nullptr;
    CLI::App* init_ = nullptr;
    std::string name_;
    std::string url_;
    CLI::Option* name_option_ = nullptr;
    CLI::Option* url_option_ = nullptr;
    CLI::App* run_ = nullptr;
    command::Run run_args_;
    CLI::App* auth_ = nullptr;
    command::Auth auth_args_;
    CLI::App* validate_ = nullptr;
    CLI::App* update_ = nullptr;
    command::Update update_args_;
    CLI::App* help_ = nullptr;
    std::string help_topic_;
    std::vector<VersionTrap> traps_;
    // Set before CLI11 parses, reported by finish only if parsing got that far.
    std::optional<std::string> flag_value_error_;
};

std::string program_name(const std::vector<std::string>& args) {
    // Only the file name is kept, so `/usr/local/bin/vexmoor` gives `vexmoor`; an empty or missing
    // argv[0] gives that name too.
    if (args.empty() || args.front().empty()) return "vexmoor";
    return std::filesystem::path(args.front()).filename().string();
}

}  // namespace

std::variant<Cli, ParseExit> parse_args(const std::vector<std::string>& args) {
    CommandLine command_line(program_name(args));
    // With nothing after the program name, the root help goes to standard error with status 2.
    if (args.size() <= 1) return ParseExit{usage_error_status, {}, command_line.root_help()};
    return command_line.parse({args.begin() + 1, args.end()});
}

std::variant<Cli, ParseExit> parse(int argc, const char* const* argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto result = parse_args(args);
    if (auto* exit = std::get_if<ParseExit>(&result)) {
        // The exit status is the parse's: a closed standard output does not change it.
        error::ignore_failure(platform::write_stdout(exit->out));
        // Each ParseExit above fills only one of out and err; a Cli result prints nothing here.
        platform::write_stderr(exit->err);
    }
    return result;
}

}  // namespace vexmoor::cli
