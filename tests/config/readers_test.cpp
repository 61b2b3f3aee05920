/*
 * Exercises the readers that load project, auth and request configuration from disk: which entries
 * of a requests directory are read and in what order, and how absent paths, non-regular files,
 * directories, text that is not UTF-8 and YAML errors are reported. It also checks that large
 * files read in linear time. Each test lays out files in a fresh TempDir, calls one load_
 * function, and checks either the record in the Result or the whole error text and its kind. I/O
 * messages are compared in full, with the temporary directory's path put in where a case needs it.
 */
#include "config/readers.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::config {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vexmoor::testing::TempDir;

// Smallest request document: name and endpoint are the two keys a request cannot do without, and
// endpoint defaults to /x so most callers give only the name.
std::string request_file(const std::string& name, const std::string& endpoint = "/x") {
    return "name: " + name + "\nendpoint: " + endpoint + "\n";
}

// Collects the names in loaded order, so a whole ordering can be matched with one ElementsAre.
std::vector<std::string> names_of(const std::vector<RequestConfig>& requests) {
    std::vector<std::string> names;
    names.reserve(requests.size());
    for (const auto& request : requests) names.push_back(request.name);
    return names;
}

TEST(RequestDirectoryTest, TakesOnlyYamlAndYmlEntriesAndSortsByName) {
    TempDir dir;
    // Every entry that must be passed over holds text that would fail to parse.
    const std::string broken = "name: [";
    // The expected order follows the name inside each file, not the file name; sorted by file name
    // the list would be hidden, alpha, zeta, tarred.
    dir.write("b.yaml", request_file("zeta"));
    dir.write("a.yml", request_file("alpha"));
    dir.write("notes.txt", broken);
    // Suffixes are matched case-sensitively, so X.YAML and x.Yml are passed over.
    dir.write("X.YAML", broken);
    dir.write("x.Yml", broken);
    // Only the last suffix counts: x.yaml.bak is passed over, while x.tar.yml below is read.
    dir.write("x.yaml.bak", broken);
    // A name that is only .yaml, or the bare word yaml, is not a request file; .hidden.yaml, with
    // a stem before its suffix, is.
    dir.write(".yaml", broken);
    dir.write("yaml", broken);
    dir.write(".hidden.yaml", request_file("hidden"));
    dir.write("x.tar.yml", request_file("tarred"));
    // Creates the subdirectory old as well; neither it nor the file inside it is read, so the
    // listing does not descend into subdirectories.
    dir.write("old/inner.yaml", broken);

    const auto requests = load_request_configs(dir.path());
    ASSERT_TRUE(requests) << requests.error().message();
    EXPECT_THAT(names_of(*requests), ElementsAre("alpha", "hidden", "tarred", "zeta"));
}

// Names are compared as bytes: B (0x42) sorts before a (0x61), a sorts before ab because it is a
// prefix of it, and the two-byte name starting with 0xC3 sorts after every ASCII name. The two
// requests named same must keep the order in which the directory listing yields their files.
TEST(RequestDirectoryTest, SortsByBytesAndKeepsTheListingOrderOfEqualNames) {
    TempDir dir;
    dir.write("1.yaml", request_file("a"));
    dir.write("2.yaml", request_file("B"));
    dir.write("3.yaml", request_file("ab"));
    dir.write("4.yaml", request_file("same", "/first"));
    dir.write("5.yaml", request_file("same", "/second"));
    dir.write("6.yaml", request_file("\xC3\xA9"));

    // Directory listing order is not fixed, so the order expected for the equal names is read from
    // a listing of the same directory, keyed by the endpoint each file holds.
    std::vector<std::string> listed_endpoints;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string file = entry.path().filename().string();
        if (file == "4.yaml") listed_endpoints.push_back("/first");
        if (file == "5.yaml") listed_endpoints.push_back("/second");
    }

    const auto requests = load_request_configs(dir.path());
    ASSERT_TRUE(requests) << requests.error().message();
    EXPECT_THAT(names_of(*requests), ElementsAre("B", "a", "ab", "same", "same", "\xC3\xA9"));
    // Positions 3 and 4 are the two requests named same after sorting.
    EXPECT_THAT((std::vector<std::string>{(*requests)[3].endpoint, (*requests)[4].endpoint}),
                ::testing::ElementsAreArray(listed_endpoints));
}

// An empty directory is a success with no requests, not an error.
TEST(RequestDirectoryTest, EmptyDirectoryGivesNoRequests) {
    TempDir dir;
    const auto requests = load_request_configs(dir.path());
    ASSERT_TRUE(requests) << requests.error().message();
    EXPECT_TRUE(requests->empty());
}

// One failing entry fails the whole call; no partial list is returned, even when valid files sit
// beside the bad one.
TEST(RequestDirectoryTest, FailuresEndTheWholeListing) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;  // {dir} stands for the directory's path
    };
    const Case cases[] = {
        {"broken file next to a valid one",
         {{"good.yaml", request_file("good")}, {"bad.yaml", "name: bad\n"}},
         "YAML parsing error: missing field `endpoint`"},
        {"directory with a request file name",
         {{"old.yaml/inner.txt", "x"}},
         "IO error: {dir}/old.yaml: Is a directory (os error 21)"},
        {"content that is not UTF-8",
         {{"latin1.yaml", "name: caf\xE9\nendpoint: /x\n"}},
         "IO error: {dir}/latin1.yaml: stream did not contain valid UTF-8"},
    };
    // Each case gets its own TempDir so files from one case cannot reach the next.
    for (const auto& c : cases) {
        TempDir dir;
        // A directory named old.yaml is picked up too: entries are chosen by name and only then
        // read as files.
        for (const auto& [file, content] : c.files) dir.write(file, content);
        // The YAML case carries no path in its message, unlike the two Io cases.
        const auto requests = load_request_configs(dir.path());
        ASSERT_FALSE(requests) << c.label;
        // An Io failure names the entry in front of the system's text.
        std::string message = c.message;
        // Only the first {dir} is replaced, and 5 is the length of that placeholder; each message
        // holds it at most once.
        if (const auto at = message.find("{dir}"); at != std::string::npos)
            message.replace(at, 5, dir.path().string());
        EXPECT_EQ(requests.error().message(), message) << c.label;
    }
}

// A directory that does not exist is a Config error with its own wording, while a plain file at
// that path reaches the system and comes back as an Io error carrying the system's text.
TEST(RequestDirectoryTest, MissingDirectoryAndPlainFile) {
    TempDir dir;
    const fs::path missing = dir.path() / "requests";
    const auto absent = load_request_configs(missing);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().kind(), ErrorKind::Config);
    EXPECT_EQ(absent.error().message(),
              "Configuration error: Requests directory not found: " + missing.string());

    // dir.write returns the path it wrote, which is the same path as missing, so the expected
    // message is built from missing.
    const auto plain = load_request_configs(dir.write("requests", "not a directory"));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().message(), "IO error: " + missing.string() + ": Not a directory (os error 20)");
}

// Not-found messages show the path as the caller gave it: a relative path is not made absolute,
// and a link whose target is absent counts as not found. A path that is not UTF-8 is shown with
// its bad byte replaced by the three bytes the expectation holds.
TEST(ConfigFileTest, NotFoundMessagesNameThePathAsGiven) {
    TempDir dir;
    // create_symlink takes the target first: dangling.yaml points at nowhere.yaml, which is never
    // created.
    fs::create_symlink(dir.path() / "nowhere.yaml", dir.path() / "dangling.yaml");
    const fs::path dangling = dir.path() / "dangling.yaml";
    const fs::path relative = "no/such/config.yaml";
    const fs::path not_utf8 = dir.path() / "caf\xE9.yaml";

    const auto project = load_project_config(relative);
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error().message(), "Configuration error: Config file not found: no/such/config.yaml");

    const auto broken_link = load_project_config(dangling);
    ASSERT_FALSE(broken_link);
    EXPECT_EQ(broken_link.error().message(),
              "Configuration error: Config file not found: " + dangling.string());

    const auto request = load_request_config(not_utf8);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().message(), "Configuration error: Request file not found: " +
                                             dir.path().string() + "/caf\xEF\xBF\xBD.yaml");

    // A missing auth file is not an error: the Result holds an empty optional, where missing
    // project and request files fail.
    const auto auth = load_auth_config(dangling);
    ASSERT_TRUE(auth) << auth.error().message();
    EXPECT_EQ(*auth, std::nullopt);
}

// Successful reads of each kind, including a .yml request file and a project file reached through
// a link.
TEST(ConfigFileTest, ReadsEachFileIntoItsRecord) {
    TempDir dir;
    const auto project =
        load_project_config(dir.write(".vexmoor/config.yaml", "name: demo\nbase_url: http://h\n"));
    ASSERT_TRUE(project) << project.error().message();
    EXPECT_EQ(project->name, "demo");

    const auto auth =
        load_auth_config(dir.write(".vexmoor/auth.yaml", "type: jwt\nlogin:\n  endpoint: /login\n"));
    ASSERT_TRUE(auth) << auth.error().message();
    // The Result holds an optional; this checks that a record is present before its login is read.
    ASSERT_TRUE(*auth);
    EXPECT_EQ((*auth)->login.endpoint, "/login");

    // Links are followed.
    fs::create_symlink(dir.path() / ".vexmoor/config.yaml", dir.path() / "linked.yaml");
    EXPECT_TRUE(load_project_config(dir.path() / "linked.yaml"));

    const auto request = load_request_config(dir.write("one.yml", request_file("one")));
    ASSERT_TRUE(request) << request.error().message();
    EXPECT_EQ(request->name, "one");
}

// Failures of files that do exist, each checked by its full message.
TEST(ConfigFileTest, FailuresOfPresentFiles) {
    TempDir dir;
    // An empty auth file is a YAML error, not an absent record; only a missing file gives the
    // empty optional.
    const auto empty_auth = load_auth_config(dir.write("auth.yaml", ""));
    ASSERT_FALSE(empty_auth);
    EXPECT_EQ(empty_auth.error().message(), "YAML parsing error: EOF while parsing a value");

    // Each Io failure names the file in front of the system's text.
    const std::string in = "IO error: " + dir.path().string() + "/";
    const auto not_utf8 = load_project_config(dir.write("config.yaml", "name: \xC0\xAF\nbase_url: b\n"));
    ASSERT_FALSE(not_utf8);
    // Text that is not UTF-8 is reported as Io, not Yaml, and names the file.
    EXPECT_EQ(not_utf8.error().kind(), ErrorKind::Io);
    EXPECT_EQ(not_utf8.error().message(), in + "config.yaml: stream did not contain valid UTF-8");

    fs::create_directory(dir.path() / "request.yaml");
    const auto directory = load_request_config(dir.path() / "request.yaml");
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().message(), in + "request.yaml: Is a directory (os error 21)");

    fs::create_directory(dir.path() / "auth.yml");
    const auto auth_directory = load_auth_config(dir.path() / "auth.yml");
    ASSERT_FALSE(auth_directory);
    EXPECT_EQ(auth_directory.error().message(), in + "auth.yml: Is a directory (os error 21)");

    // A device without end must not fill memory, a FIFO must not wait for a writer.
    fs::create_symlink("/dev/zero", dir.path() / "config.yaml.zero");
    const auto device = load_project_config(dir.path() / "config.yaml.zero");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().message(), in + "config.yaml.zero: not a regular file");

    // mkfifo returns 0 on success; asserting it keeps the test from reading a path that was never
    // made.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.yaml").c_str(), 0600), 0);
    const auto fifo = load_request_config(dir.path() / "fifo.yaml");
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().message(), in + "fifo.yaml: not a regular file");
    // A separate directory holds only the FIFO, so the directory reader's refusal cannot come from
    // another entry; its message names the entry's full path.
    TempDir requests;
    ASSERT_EQ(::mkfifo((requests.path() / "fifo.yaml").c_str(), 0600), 0);
    const auto listed_fifo = load_request_configs(requests.path());
    ASSERT_FALSE(listed_fifo);
    EXPECT_EQ(listed_fifo.error().message(),
              "IO error: " + (requests.path() / "fifo.yaml").string() + ": not a regular file");
}

// Large files must read in time linear in their size. Both shapes matter:
// long scalars, and millions of small nodes. The bound is generous because
// sanitizer builds run several times slower on a busy machine; reading that
// grew quadratically would take hours, not minutes.
TEST(ConfigFileTest, LargeRequestFilesReadInSeconds) {
    TempDir dir;
    std::string long_texts = "name: big\nendpoint: /big\nbody:\n";
    const std::string chunk(1 << 16, 'x');
    while (long_texts.size() < 50uz * 1024 * 1024) long_texts += "  - \"" + chunk + "\"\n";

    // Many nodes: one flow mapping per line, each with an id, a two-item list and a boolean, until
    // the text reaches 4 MiB.
    std::string many_nodes = "name: many\nendpoint: /many\nbody:\n";
    for (int i = 0; many_nodes.size() < 4uz * 1024 * 1024; ++i)
        many_nodes += "  - {id: " + std::to_string(i) + ", tags: [a, b], ok: true}\n";

    // The pairs hold pointers, so the initializer list does not copy the two large strings.
    for (const auto& [file, content] :
         {std::pair{"long.yaml", &long_texts}, std::pair{"many.yaml", &many_nodes}}) {
        const fs::path path = dir.write(file, *content);
        // Timing brackets only the load, not the writing of the file.
        const auto started = std::chrono::steady_clock::now();
        const auto request = load_request_config(path);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(request) << request.error().message();
        // The body must come back as a JSON array, so the time measured is that of a full read.
        EXPECT_TRUE(request->body && request->body->is_array()) << file;
        EXPECT_LT(elapsed, std::chrono::seconds(120)) << file;
    }
}

}  // namespace
}  // namespace vexmoor::config
