#include <fmt/format.h>

#include "app/commands.hpp"
#include "app/open_project.hpp"
#include "platform/output.hpp"
#include "platform/style.hpp"
#include "platform/terminal.hpp"
#include "platform/utf8.hpp"
#include "report/plain_reporter.hpp"

namespace vexmoor::app {

namespace {

// The token comes from the server: on a terminal its control characters are
// shown, never obeyed (a hostile token could retitle the window or clear the
// screen).
std::string readable(const std::string& text) {
    if (!platform::is_terminal(platform::Stream::Stdout)) return text;
    return platform::escape_control_characters(text);
}

Result<void> auth_with_output(request::RequestExecutor& executor, const config::AuthConfig& auth_config,
                              const request::Variables& variables) {
    namespace style = platform::style;
    const auto spinner = report::start_login_spinner();
    auto token = executor.execute_login(auth_config, variables);
    if (!token) {
        spinner->finish_with_message("✗ Authentication failed");
        // Passed on as it is: the error line shows the login's own message.
        return error::fail(std::move(token.error()));
    }
    spinner->finish_with_message("✓ Authentication successful");

    TRY(platform::write_stdout("\nToken: " + style::green(readable(*token)) + "\n"));
    if (const auto seconds = auth_config.login.expires_in)
        TRY(platform::write_stdout(
            fmt::format("Expires in: {} seconds ({} minutes)\n", *seconds, *seconds / 60)));
    TRY(platform::write_stdout("\nHeader: " + readable(auth_config.login.header_name) + ": " +
                               style::green(readable(auth_config.get_header_value(*token))) + "\n"));
    return {};
}

}  // namespace

Result<void> auth_command(App& app, TokenOutput output) {
    const config::ProjectConfig& project = TRY(open_project(app));
    if (!app.auth_config) return error::fail(VexMoorError::auth_not_configured());

    const auto variables = app.build_run_variables(project);
    auto executor = TRY(app.build_executor(project));
    if (output == TokenOutput::Full) return auth_with_output(executor, *app.auth_config, variables);

    // For scripts: the bare token and nothing else of ours.
    const auto token = TRY(executor.execute_login(*app.auth_config, variables));
    TRY(platform::write_stdout(token + "\n"));
    return {};
}

}  // namespace vexmoor::app
