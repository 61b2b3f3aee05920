#include "app/main_task.hpp"

#include <clocale>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <variant>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "cli/cli.hpp"
#include "platform/environment.hpp"
#include "platform/log.hpp"
#include "platform/output.hpp"
#include "platform/standard_streams.hpp"
#include "platform/style.hpp"
#include "updater/updater.hpp"

namespace vexmoor::app {

namespace {

constexpr const char* log_filter_variable = "VEXMOOR_LOG";

void install_logging(bool verbose) {
    const auto no_color = platform::env_var("NO_COLOR");
    const auto colour =
        no_color && !no_color->empty() ? platform::log::Colour::Plain : platform::log::Colour::Ansi;
    const auto filter = platform::log::choose_filter(platform::env_var(log_filter_variable),
                                                     verbose ? "vexmoor=debug" : "vexmoor=info");
    platform::log::install(filter, colour);
}

// One handler per command: a command without one does not compile.
struct CommandDispatch {
    App& app;

    Result<void> operator()(const cli::command::Init& args) const {
        return init_command(app, args.name, args.url);
    }
    Result<void> operator()(const cli::command::Run& args) const {
        return run_command(app, args.files, args.skip_auth ? AuthChoice::Skip : AuthChoice::Login,
                           args.parallel ? RunOrder::Layered : RunOrder::Sequential);
    }
    Result<void> operator()(const cli::command::Auth& args) const {
        return auth_command(app, args.token_only ? TokenOutput::TokenOnly : TokenOutput::Full);
    }
    Result<void> operator()(const cli::command::Validate&) const { return validate_command(app); }
    Result<void> operator()(const cli::command::Update& args) const {
        return update_command(args.check ? UpdateAction::CheckOnly : UpdateAction::Download);
    }
};

int report_failure(const VexMoorError& error) {
    const std::string line = platform::style::cross_mark() + " " + error.message() + "\n";
    if (auto written = platform::write_stderr_checked(line); !written)
        platform::write_stderr("Failed to write error to stderr: " + written.error().message() + "\n");
    return 1;
}

}  // namespace

int run_main(int argc, const char* const* argv) {
    platform::open_closed_standard_streams();
    // A closed pipe must surface as a failed write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Only the character set follows the user's locale: numbers in project
    // files and responses read with a decimal point whatever the locale says.
    std::setlocale(LC_CTYPE, "");

    auto parsed = cli::parse(argc, argv);
    if (const auto* exit = std::get_if<cli::ParseExit>(&parsed)) return exit->status;
    auto& cli = std::get<cli::Cli>(parsed);

    install_logging(cli.verbose);

    // For every command, whatever the project directory holds: a staged
    // release becomes the program from this start on.
    updater::bootstrap_staged_update();

    std::filesystem::path project_dir;
    if (cli.dir) {
        project_dir = *cli.dir;
    } else {
        std::error_code failure;
        project_dir = std::filesystem::current_path(failure);
        if (failure) {
            platform::write_stderr(
                "Failed to get current directory: " + VexMoorError::io_from(failure).detail() + "\n");
            return 1;
        }
    }

    App app{.project_dir = std::move(project_dir), .verbose = cli.verbose};
    if (auto result = std::visit(CommandDispatch{app}, cli.command); !result)
        return report_failure(result.error());
    return 0;
}

}  // namespace vexmoor::app
