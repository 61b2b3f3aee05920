/*
 * Checks Updater::check_for_updates end to end against a local release server. The check fetches
 * the manifest, compares its version with the running one, and picks the file for this build's
 * target. With DownloadChoice::Download it also fetches, verifies and unpacks the archive, and
 * then it saves UpdaterState. The CheckForUpdates fixture starts the server, points SSL_CERT_FILE
 * and VEXMOOR_UPDATE_MANIFEST_URL at it, and places the Updater's paths in a temporary directory.
 * state_ is the in-memory state each check reads and updates, while saved() reads back the state
 * file. The last tests check manifest_url's rule: https, or plain http to a loopback host.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/version.hpp"
#include "support/proxy_free.hpp"
#include "support/release_server.hpp"
#include "support/support.hpp"
#include "updater/updater.hpp"

namespace vexmoor::updater {
namespace {

using testing::ArchiveKind;
using testing::ReleaseFile;
using testing::ScopedEnv;
using testing::TempDir;

// The target this build looks for among a manifest's files.
const std::string target(platform::UPDATE_TARGET);
constexpr const char* new_binary = "#!/bin/sh\necho 'vexmoor 0.2.0'\n";

class CheckForUpdates : public ::testing::Test {
protected:
    CheckForUpdates()
        : cert_("SSL_CERT_FILE", server_.certificate()),
          url_("VEXMOOR_UPDATE_MANIFEST_URL", server_.manifest_url()),
          updater_{UpdaterPaths::under(dir_.path() / "data"), UpdaterClient::create().value()} {}

    Result<UpdateStatus> check(DownloadChoice download) {
        return updater_.check_for_updates(state_, download);
    }

    bool state_file_written() const { return std::filesystem::exists(updater_.paths.state_file); }

    // A failed load is reported as a test failure and replaced by the initial state, so the
    // caller's checks still run.
    UpdaterState saved() const {
        auto state = UpdaterState::load(updater_.paths);
        EXPECT_TRUE(state);
        return state ? std::move(*state) : UpdaterState::initial();
    }

    // Without a state file: the check must leave `state_` as it was.
    void expect_untouched() const {
        EXPECT_FALSE(state_.last_check_at);
        EXPECT_FALSE(state_.last_seen_version);
        EXPECT_FALSE(state_file_written());
    }

    // Members are constructed in declaration order, and the fixture relies on it. server_ must
    // exist before cert_ and url_ read its certificate and URL. dir_ must exist before updater_
    // takes a path under it.
    TempDir dir_;
    testing::ReleaseServer server_;
    ScopedEnv cert_;
    ScopedEnv url_;
    Updater updater_;
    UpdaterState state_ = UpdaterState::initial();
};

// A valid manifest, padded with trailing blanks to `size` bytes.
std::string manifest_of_size(std::size_t size) {
    auto text = testing::manifest_json("0.2.0", {{"a", target, "zip", "u", "s"}});
    return text + std::string(size - text.size(), ' ');
}

TEST_F(CheckForUpdates, ManifestFailuresLeaveTheStateAlone) {
    // One byte over 1 MiB is refused while the body is read. An empty manifest gives a
    // client-error status. Unparsable JSON and a manifest missing fields fail in decoding. The
    // remaining cases pass decoding and fail on schema, product, an empty file list, or a version
    // that is not full semantic versioning.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // The manifest's own limit, far below the archive's.
        {manifest_of_size((std::size_t{1} << 20) + 1),
         "HTTP error: error reading response body for url (" + server_.manifest_url() +
             "): the response body is larger than the limit of 1048576 bytes"},
        {"", "HTTP error: HTTP status client error"},
        {"not json", "HTTP error: error decoding response body"},
        {R"({"schema_version": 1})", "HTTP error: error decoding response body"},
        {testing::manifest_json("0.0.1", {}, "vexmoor", 2),
         "Updater error: unsupported manifest schema version: 2"},
        {testing::manifest_json("0.0.1", {}, "other"), "Updater error: unexpected manifest product: other"},
        {testing::manifest_json("0.2.0", {}), "Updater error: manifest contains no files"},
        {testing::manifest_json("v0.2.0", {{"a", target, "zip", "u", "s"}}),
         "Semantic version parsing error: "},
        {testing::manifest_json("0.2", {{"a", target, "zip", "u", "s"}}), "Semantic version parsing error: "},
    };
    // Every case runs for both choices. Each must fail, and each must leave state_'s check time,
    // its seen version and the state file untouched.
    for (const auto download : {DownloadChoice::CheckOnly, DownloadChoice::Download}) {
        for (const auto& [manifest, message] : cases) {
            server_.set_manifest(manifest);
            const auto status = check(download);
            ASSERT_FALSE(status) << manifest;
            EXPECT_TRUE(status.error().message().starts_with(message)) << status.error().message();
            expect_untouched();
        }
    }
}

TEST_F(CheckForUpdates, NotNewerIsUpToDateAndSaved) {
    // A lower version, a pre-release of the running 0.1.0 and an older version all count as not
    // newer. The file's target, elsewhere, causes no error, and no archive is requested.
    for (const char* version : {"0.1.0", "0.1.0-rc.1", "0.0.9"}) {
        server_.set_manifest(testing::manifest_json(version, {{"a", "elsewhere", "zip", "u", "s"}}));
        // Set before each check, to show that an up-to-date result clears last_error in what is
        // saved.
        state_.last_error = "an earlier failure";
        const auto status = check(DownloadChoice::Download);
        ASSERT_TRUE(status) << status.error().message();
        EXPECT_EQ(std::get<status::UpToDate>(*status).version, "0.1.0");
        const auto state = saved();
        EXPECT_EQ(state.last_check_result, "up_to_date");
        EXPECT_EQ(state.last_seen_version, version);
        EXPECT_FALSE(state.last_error);
        EXPECT_TRUE(state.last_check_at);
    }
    EXPECT_EQ(server_.archive_requests(), 0u);
}

TEST_F(CheckForUpdates, NewerWithoutAFileForThisTargetIsNotSaved) {
    // A trailing blank makes the file's target differ, so no file matches.
    server_.set_manifest(testing::manifest_json("0.2.0", {{"a", target + " ", "zip", "u", "s"}}));
    for (const auto download : {DownloadChoice::CheckOnly, DownloadChoice::Download}) {
        const auto status = check(download);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message(), "Updater error: no update artifact for target " + target);
        EXPECT_FALSE(state_file_written());
        // The check got as far as the version, and says so in memory.
        EXPECT_EQ(state_.last_seen_version, "0.2.0");
    }
}

TEST_F(CheckForUpdates, NewerWithoutDownloadIsAvailable) {
    // Build metadata as in 0.1.0+1 counts as newer than the running 0.1.0, as does a pre-release
    // of 0.2.0.
    for (const char* version : {"0.2.0", "0.1.0+1", "0.2.0-beta.1"}) {
        server_.set_manifest(testing::manifest_json(version, {{"vexmoor.zip", target, "zip", "u", "s"}}));
        const auto status = check(DownloadChoice::CheckOnly);
        ASSERT_TRUE(status) << status.error().message();
        const auto& available = std::get<status::Available>(*status);
        EXPECT_EQ(available.current, "0.1.0");
        EXPECT_EQ(available.latest, version);
        EXPECT_EQ(saved().last_check_result, "available");
    }
    // No version directory, though the save made the updater's own.
    EXPECT_TRUE(std::filesystem::is_empty(updater_.paths.downloads_dir));
    EXPECT_TRUE(std::filesystem::is_empty(updater_.paths.staged_dir));
}

TEST_F(CheckForUpdates, DownloadsVerifiesUnpacksAndStages) {
    for (const auto kind : {ArchiveKind::Zip, ArchiveKind::TarGz}) {
        // publish serves a manifest and an archive for 0.2.0, first as zip and then as tar.gz, so
        // the second run stages over the first.
        server_.publish("0.2.0", target, new_binary, kind);
        const auto status = check(DownloadChoice::Download);
        ASSERT_TRUE(status) << status.error().message();
        EXPECT_EQ(std::get<status::Downloaded>(*status).version, "0.2.0");

        const auto state = saved();
        EXPECT_EQ(state.last_check_result, "downloaded");
        ASSERT_TRUE(state.staged_update);
        const auto& staged = *state.staged_update;
        const std::string name = kind == ArchiveKind::Zip ? "vexmoor.zip" : "vexmoor.tar.gz";
        const auto archive = updater_.paths.archive_path_for("0.2.0", name);
        EXPECT_EQ(staged.version, "0.2.0");
        EXPECT_EQ(staged.target, target);
        EXPECT_EQ(staged.archive_url, server_.file_url(name));
        // The recorded digest must equal the digest of the archive as it sits on disk.
        EXPECT_EQ(staged.archive_sha256, testing::sha256_hex(testing::read_file(archive)));
        EXPECT_EQ(staged.archive_path, archive.string());
        EXPECT_EQ(staged.unpacked_binary_path, updater_.paths.staged_binary_path_for("0.2.0").string());
        EXPECT_TRUE(staged.ready);
        EXPECT_EQ(testing::read_file(staged.unpacked_binary_path), new_binary);
    }
    // The second release of the same version replaced the first.
    EXPECT_EQ(server_.archive_requests(), 2u);
}

TEST_F(CheckForUpdates, AFailedDownloadStepKeepsTheEarlierStagedRecord) {
    // A staged record for 0.1.5 that every failing case must leave in state_ without writing a
    // state file.
    const StagedUpdate earlier{"0.1.5", target, "u", "s", "a", "b", true};
    const auto digest = testing::sha256_hex("whatever");
    struct Case {
        const char* label;
        std::vector<ReleaseFile> files;
        std::string message;
    };
    // The missing archive gets a client-error status. The wrong bytes fail the digest check. A
    // name with a slash, .., or the empty name is refused as an archive name.
    const std::vector<Case> cases = {
        {"missing archive",
         {{"gone.tar.gz", target, "tar.gz", server_.file_url("gone.tar.gz"), digest}},
         "HTTP error: HTTP status client error"},
        {"wrong digest",
         {{"wrong.tar.gz", target, "tar.gz", server_.file_url("wrong.tar.gz"), digest}},
         "Updater error: checksum mismatch for " +
             updater_.paths.archive_path_for("0.2.0", "wrong.tar.gz").string()},
        {"name with a slash",
         {{"../escape.tar.gz", target, "tar.gz", "u", digest}},
         "Updater error: archive name"},
        {"dot dot", {{"..", target, "tar.gz", "u", digest}}, "Updater error: archive name"},
        {"empty name", {{"", target, "tar.gz", "u", digest}}, "Updater error: archive name"},
    };
    // The server holds these bytes as wrong.tar.gz, and the manifest's digest of whatever cannot
    // match them.
    server_.set_archive("wrong.tar.gz", "archive bytes");
    for (const auto& c : cases) {
        server_.set_manifest(testing::manifest_json("0.2.0", c.files));
        state_.staged_update = earlier;
        const auto status = check(DownloadChoice::Download);
        ASSERT_FALSE(status) << c.label;
        EXPECT_TRUE(status.error().message().starts_with(c.message))
            << c.label << ": " << status.error().message();
        ASSERT_TRUE(state_.staged_update) << c.label;
        EXPECT_EQ(state_.staged_update->version, "0.1.5") << c.label;
        EXPECT_FALSE(state_file_written()) << c.label;
    }
    // A refused archive is never downloaded, and nothing lands outside its version directory.
    EXPECT_FALSE(std::filesystem::exists(updater_.paths.downloads_dir / "escape.tar.gz"));
    EXPECT_FALSE(std::filesystem::exists(updater_.paths.archive_path_for("0.2.0", "gone.tar.gz")));
    EXPECT_TRUE(std::filesystem::is_directory(updater_.paths.staged_dir / "0.2.0"));
    // The archive that failed verification stays.
    EXPECT_EQ(testing::read_file(updater_.paths.archive_path_for("0.2.0", "wrong.tar.gz")), "archive bytes");
}

// A directory placed at the state file's path, with an entry inside, makes the save fail. The
// check itself found 0.1.0 up to date, yet the result is the save's Io error.
TEST_F(CheckForUpdates, ASaveFailureAfterASuccessfulCheckIsTheError) {
    server_.set_manifest(testing::manifest_json("0.1.0", {{"a", target, "zip", "u", "s"}}));
    std::filesystem::create_directories(updater_.paths.state_file / "in-the-way");
    const auto status = check(DownloadChoice::CheckOnly);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind(), ErrorKind::Io);
}

// A plain-http hop to another host would let whoever answers there choose
// what gets installed. A loopback listener stands in as the proxy for every
// other host, so that a hop let through shows there instead of on the network.
TEST_F(CheckForUpdates, EveryHopOfTheManifestAndTheArchiveIsHttpsOrOnLoopback) {
    testing::ProxyFreeEnvironment no_proxy;
    testing::HttpServer network;
    network.route("*", ".*",
                  [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    network.start();
    ScopedEnv via("http_proxy", network.url());
    ScopedEnv direct("no_proxy", "127.0.0.1");

    std::string archive_url;
    // Both servers get the same routes. /to redirects to its where parameter. The manifest route
    // lists the archive at whatever archive_url holds when the manifest is requested, which each
    // case sets beforehand.
    const auto serve = [&archive_url](testing::HttpServer& server) {
        server.route("GET", "/to", [](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(request.get_param_value("where"));
        });
        server.route("GET", "/updates/stable.json",
                     [&archive_url](const httplib::Request&, httplib::Response& response) {
                         testing::reply_json(response, testing::manifest_json(
                                                           "0.2.0", {{"vexmoor.tar.gz", target, "tar.gz",
                                                                      archive_url, std::string(64, '0')}}));
                     });
        server.start();
    };
    testing::HttpServer plain;
    serve(plain);
    TempDir tls_dir;
    const auto certificate = testing::make_loopback_certificate(tls_dir);
    testing::HttpServer secure(certificate);
    serve(secure);
    // Trusts the loopback certificate, so the secure server's https connections succeed.
    ScopedEnv trust("SSL_CERT_FILE", certificate.certificate.string());

    const std::string elsewhere = "http://releases.example.test";
    const std::string refused_text = ": updates come over https, or over plain http from a loopback host";
    // The message for a redirect from https to plain http, naming both the requested URL and the
    // target.
    const auto downgrade = [](const std::string& from, const std::string& to) {
        return "HTTP error: error sending request for url (" + from +
               "): refused to follow the redirect to " + to + ": it leaves https for plain http";
    };
    struct Case {
        std::string label, manifest_url, archive_url, message;
    };
    // In "archive sent off loopback", the manifest arrives through a redirect that stays on
    // loopback, so it is followed. The archive's redirect to the example host is then refused
    // before any fetch. The two downgrade cases fail on the redirect itself, even when its target
    // is loopback.
    const std::vector<Case> cases = {
        {"manifest sent off loopback", plain.url("/to?where=" + elsewhere + "/updates/stable.json"), "",
         "Updater error: refused to fetch " + elsewhere + "/updates/stable.json" + refused_text},
        {"https manifest sent to plain http", secure.url("/to?where=" + elsewhere + "/updates/stable.json"),
         "",
         downgrade(secure.url("/to?where=" + elsewhere + "/updates/stable.json"),
                   elsewhere + "/updates/stable.json")},
        {"archive sent off loopback", plain.url("/to?where=" + plain.url("/updates/stable.json")),
         plain.url("/to?where=" + elsewhere + "/files/vexmoor.tar.gz"),
         "Updater error: refused to fetch " + elsewhere + "/files/vexmoor.tar.gz" + refused_text},
        {"archive on plain http elsewhere", secure.url("/updates/stable.json"),
         elsewhere + "/files/vexmoor.tar.gz",
         "Updater error: refused to fetch " + elsewhere + "/files/vexmoor.tar.gz" + refused_text},
        {"https archive sent to plain http on loopback", secure.url("/updates/stable.json"),
         secure.url("/to?where=" + plain.url("/files/vexmoor.tar.gz")),
         downgrade(secure.url("/to?where=" + plain.url("/files/vexmoor.tar.gz")),
                   plain.url("/files/vexmoor.tar.gz"))},
    };
    for (const auto& c : cases) {
        // Each case replaces the fixture's manifest URL for its own scope.
        ScopedEnv manifest("VEXMOOR_UPDATE_MANIFEST_URL", c.manifest_url);
        archive_url = c.archive_url;
        const auto status = check(DownloadChoice::Download);
        ASSERT_FALSE(status) << c.label;
        EXPECT_EQ(status.error().message(), c.message) << c.label;
        EXPECT_FALSE(state_file_written()) << c.label;
    }
    // No request reached the proxy, so no refused hop was ever sent.
    EXPECT_THAT(network.requests(), ::testing::IsEmpty());
    // plain may serve redirects and the manifest, but never the archive itself.
    for (const auto& request : plain.requests()) EXPECT_NE(request.path, "/files/vexmoor.tar.gz");
}

TEST(ManifestUrl, HttpsUnlessTheHostIsLoopback) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://releases.example.com/updates/stable.json", true},
        {"HTTPS://releases.example.com/updates/stable.json", true},
        {"http://127.0.0.1:8080/updates/stable.json", true},
        {"http://localhost/updates/stable.json", true},
        {"http://[::1]:9/updates/stable.json", true},
        {"http://user@127.0.0.1/updates/stable.json", true},
        {"http://releases.example.com/updates/stable.json", false},
        {"http://127.0.0.1.example.com/updates/stable.json", false},
        {"http://localhost@releases.example.com/updates/stable.json", false},
        {"file:///etc/updates/stable.json", false},
        {"releases.example.com/updates/stable.json", false},
    };
    for (const auto& [url, allowed] : cases) {
        ScopedEnv configured("VEXMOOR_UPDATE_MANIFEST_URL", url);
        const auto chosen = manifest_url();
        EXPECT_EQ(chosen.has_value(), allowed) << url;
        if (!allowed) {
            EXPECT_EQ(chosen.error().kind(), ErrorKind::Updater) << url;
        }
    }
    // With the variable unset, the built-in URL is used.
    ScopedEnv unset("VEXMOOR_UPDATE_MANIFEST_URL", std::nullopt);
    const auto built_in = manifest_url();
    ASSERT_TRUE(built_in);
    EXPECT_TRUE(built_in->starts_with("https://"));
    EXPECT_TRUE(built_in->ends_with("/updates/stable.json"));
}

// The rule reads the URL the way the transport sends it: http's parsing, with
// its lower-casing and its encoding of what may not appear raw.
TEST(ManifestUrl, IsJudgedAsTheHttpLayerParsesAndSendsIt) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://LOCALHOST/updates/stable.json", true},
        {"http://[0:0::1]/updates/stable.json", true},
        {"https://releases.example.com/updates/stable json", true},
        {"http://releases.example.com/updates/stable json", false},
        {"https://", false},
    };
    for (const auto& [url, allowed] : cases) {
        ScopedEnv configured("VEXMOOR_UPDATE_MANIFEST_URL", url);
        EXPECT_EQ(manifest_url().has_value(), allowed) << url;
    }
}

}  // namespace
}  // namespace vexmoor::updater
