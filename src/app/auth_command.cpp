#include <fmt/format.h>

#include "app/state.hpp"
#include "platform/output.hpp"
#include "platform/progress.hpp"
#include "platform/style.hpp"

namespace vexmoor::app {

Result<void> App::auth(bool token_only) {
    TRY(load_config());
    maybe_auto_update();
    if (!project_config_) return error::fail(VexMoorError::project_not_initialized());
    if (!auth_config_) return error::fail(VexMoorError::auth_not_configured());

    const auto variables = build_run_variables(*project_config_);
    auto executor = TRY(build_executor(*project_config_));
    if (!token_only) return auth_with_output(executor, *auth_config_, variables);

    // For scripts: the bare token and nothing else of ours.
    const auto token = TRY(executor.execute_login(*auth_config_, variables));
    TRY(platform::write_stdout(token + "\n"));
    return {};
}

Result<void> App::auth_with_output(RequestExecutor& executor, const config::AuthConfig& auth_config,
                                   const Variables& variables) {
    namespace style = platform::style;
    platform::ProgressBar spinner(
        1, platform::ProgressStyle{"{spinner:.green} [{elapsed_precise}] {msg}", "=>-"});
    spinner.set_message("Authenticating...");
    auto token = executor.execute_login(auth_config, variables);
    if (!token) {
        spinner.finish_with_message("✗ Authentication failed");
        // Passed on as it is: the error line shows the login's own message.
        return error::fail(std::move(token.error()));
    }
    spinner.finish_with_message("✓ Authentication successful");

    TRY(platform::write_stdout("\nToken: " + style::green(*token) + "\n"));
    if (const auto seconds = auth_config.login.expires_in)
        TRY(platform::write_stdout(
            fmt::format("Expires in: {} seconds ({} minutes)\n", *seconds, *seconds / 60)));
    TRY(platform::write_stdout("\nHeader: " + auth_config.login.header_name + ": " +
                               style::green(auth_config.get_header_value(*token)) + "\n"));
    return {};
}

}  // namespace vexmoor::app
