#include <filesystem>
#include <system_error>

#include "app/commands.hpp"
#include "app/init_templates.hpp"
#include "platform/file.hpp"
#include "platform/output.hpp"
#include "platform/style.hpp"

namespace vexmoor::app {

namespace {

namespace fs = std::filesystem;

// Any entry counts, a dangling link or a plain file as much as a directory.
bool entry_exists(const fs::path& path) {
    std::error_code failure;
    const auto status = fs::symlink_status(path, failure);
    return !failure && status.type() != fs::file_type::not_found;
}

Result<void> make_directories(platform::CreatedEntries& created, const fs::path& path) {
    return platform::naming_path(path, created.create_directories(path));
}

// Each file replaces the entry at its path: a link left there (to the
// user's .env, or anywhere outside the project) is never followed.
Result<void> write_file(platform::CreatedEntries& created, const fs::path& path, std::string_view content) {
    return platform::naming_path(path, created.write_file(path, content));
}

}  // namespace

Result<void> init_command(const App& app, const std::optional<std::string>& name,
                          const std::optional<std::string>& url) {
    if (entry_exists(app.vexmoor_dir()))
        return error::fail(
            VexMoorError::config("Project already initialized. Remove .vexmoor directory to reinitialize."));

    // A project is made whole or not at all: a failure on the way takes back
    // what this call made, so that a second init is not refused.
    platform::CreatedEntries created;
    TRY(make_directories(created, app.vexmoor_dir()));
    TRY(make_directories(created, app.requests_dir()));
    const InitFiles files = TRY(render_init_files(name, url));
    TRY(write_file(created, app.vexmoor_dir() / "config.yaml", files.config));
    TRY(write_file(created, app.vexmoor_dir() / "auth.yaml", files.auth));
    TRY(write_file(created, app.requests_dir() / "example.yaml", files.example));
    TRY(write_file(created, app.project_dir / ".env.example", files.env_example));
    created.keep();

    TRY(platform::write_stdout(platform::style::green("✓ Project initialized successfully!")));
    TRY(platform::write_stdout("\n"));
    TRY(platform::write_stdout("\nNext steps:\n"));
    for (const char* step :
         {"  1. Edit .vexmoor/config.yaml with your API base URL\n",
          "  2. Edit .vexmoor/auth.yaml with your authentication details\n",
          "  3. Copy .env.example to .env and fill in your credentials\n",
          "  4. Add your API requests to .vexmoor/requests/*.yaml\n", "  5. Run tests: vexmoor run\n"})
        TRY(platform::write_stdout(step));
    return {};
}

}  // namespace vexmoor::app
