#include "app/app.hpp"

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::app {
namespace {

using testing::TempDir;

constexpr const char* project_yaml = "name: shop\nbase_url: http://127.0.0.1:1\ntimeout: 5\n";
constexpr const char* auth_yaml = "type: api_key\nlogin:\n  endpoint: /login\n";

TEST(LoadConfig, WithoutVexmoorTheProjectIsNotInitialized) {
    TempDir dir;
    App app(dir.path(), Verbosity::Quiet);
    auto loaded = app.load_config();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ErrorKind::ProjectNotInitialized);
}

TEST(LoadConfig, MissingFilesAreNoError) {
    TempDir empty;
    std::filesystem::create_directory(empty.path() / ".vexmoor");
    TempDir plain_file;
    plain_file.write(".vexmoor", "a file, not a directory");
    for (const TempDir* dir : {&empty, &plain_file}) {
        App app(dir->path(), Verbosity::Quiet);
        ASSERT_TRUE(app.load_config()) << dir->path();
        EXPECT_FALSE(app.project_config());
        EXPECT_FALSE(app.auth_config());
    }
}

TEST(LoadConfig, ReadsBothFiles) {
    TempDir dir;
    dir.write(".vexmoor/config.yaml", project_yaml);
    dir.write(".vexmoor/auth.yaml", auth_yaml);
    App app(dir.path(), Verbosity::Quiet);
    ASSERT_TRUE(app.load_config());
    ASSERT_TRUE(app.project_config());
    EXPECT_EQ(app.project_config()->name, "shop");
    EXPECT_EQ(app.project_config()->timeout, 5u);
    ASSERT_TRUE(app.auth_config());
    EXPECT_EQ(app.auth_config()->type, config::AuthType::ApiKey);
    EXPECT_EQ(app.auth_config()->login.endpoint, "/login");
}

TEST(LoadConfig, AnInvalidFileStopsTheLoad) {
    TempDir broken_project;
    broken_project.write(".vexmoor/config.yaml", "name: [");
    broken_project.write(".vexmoor/auth.yaml", auth_yaml);
    App first(broken_project.path(), Verbosity::Quiet);
    auto failed = first.load_config();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Yaml);
    EXPECT_FALSE(first.project_config());
    EXPECT_FALSE(first.auth_config());

    // The project configuration read before a broken auth.yaml stays.
    TempDir broken_auth;
    broken_auth.write(".vexmoor/config.yaml", project_yaml);
    broken_auth.write(".vexmoor/auth.yaml", "");
    App second(broken_auth.path(), Verbosity::Quiet);
    auto auth_failed = second.load_config();
    ASSERT_FALSE(auth_failed);
    EXPECT_EQ(auth_failed.error().message(), "YAML parsing error: EOF while parsing a value");
    ASSERT_TRUE(second.project_config());
    EXPECT_EQ(second.project_config()->name, "shop");
    EXPECT_FALSE(second.auth_config());
}

}  // namespace
}  // namespace vexmoor::app
