#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "error/error.hpp"

namespace vexmoor::app {

// The commands, one file each. Every one gives nothing on success or the
// error that the start-up turns into the error line and exit status 1.

// `init`: the starter project in the project directory, which it never loads.
Result<void> init_command(const App& app, const std::optional<std::string>& name,
                          const std::optional<std::string>& url);

// `validate`: a report on the project's files.
Result<void> validate_command(App& app);

// Whether a run logs in first (when the project configures a login).
enum class AuthChoice { Login, Skip };
// `run`: one dependency order, or layer by layer (`--parallel`).
enum class RunOrder { Sequential, Layered };

// `run`: the selected requests, in the plain output or the full-screen view.
// Failed requests are part of the report, not an error of the command.
Result<void> run_command(App& app, const std::vector<std::string>& files, AuthChoice auth_choice,
                         RunOrder order);

// `auth`: the token with its lifetime and header line, or the token alone.
enum class TokenOutput { Full, TokenOnly };

// `auth`: one login, and what it gave.
Result<void> auth_command(App& app, TokenOutput output);

// `update`: only report a newer release, or also download and stage it.
enum class UpdateAction { CheckOnly, Download };

// `update`: one check, whatever the settings and the time of the last one.
Result<void> update_command(UpdateAction action);

}  // namespace vexmoor::app
