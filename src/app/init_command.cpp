#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "app/init_templates.hpp"
#include "app/state.hpp"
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

Result<void> make_directories(const fs::path& path) {
    std::error_code failure;
    fs::create_directories(path, failure);
    if (failure) return error::fail(VexMoorError::io_from(failure));
    return {};
}

Result<void> write_file(const fs::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return error::fail(VexMoorError::io_from_errno(errno));
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int failure = errno;
            ::close(fd);
            return error::fail(VexMoorError::io_from_errno(failure));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    return {};
}

}  // namespace

Result<void> App::init(const std::optional<std::string>& name, const std::optional<std::string>& url) {
    if (entry_exists(vexmoor_dir()))
        return error::fail(
            VexMoorError::config("Project already initialized. Remove .vexmoor directory to reinitialize."));

    TRY(make_directories(vexmoor_dir()));
    TRY(make_directories(requests_dir()));

    const InitFiles files = TRY(render_init_files(name, url));
    TRY(write_file(vexmoor_dir() / "config.yaml", files.config));
    TRY(write_file(vexmoor_dir() / "auth.yaml", files.auth));
    TRY(write_file(requests_dir() / "example.yaml", files.example));
    TRY(write_file(project_dir() / ".env.example", files.env_example));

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
