/*
 * Tests UpdateManifest, the release record the updater reads. parse accepts it as a JSON object or
 * as an array of values in key order, and skips unknown keys. It rejects absent or null fields, a
 * repeated key and trailing text with a Json error. validate then checks schema version, product
 * and a nonempty file list in that order, and matching_file picks the entry for a target.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

namespace vexmoor::updater {
namespace {

// Builds one file record with every field the parser requires. extra is pasted before the closing
// brace, so it must begin with a comma. The url ends with the target, so entries with different
// targets get different urls.
std::string file_entry(std::string_view target, std::string_view extra = "",
                       std::string_view name = "vexmoor.tar.gz") {
    return "{\"archive_name\": \"" + std::string(name) + "\", \"target\": \"" + std::string(target) +
           "\", \"archive_format\": \"tar.gz\", \"blob_path\": \"b\", \"url\": \"https://127.0.0.1/" +
           std::string(target) + "\", \"sha256\": \"00\"" + std::string(extra) + "}";
}

// schema goes in unquoted so a case can pass any number; extra is appended after files and, like
// file_entry's, needs a leading comma.
std::string manifest_text(std::string_view schema, std::string_view product, std::string_view files,
                          std::string_view extra = "") {
    return "{\"schema_version\": " + std::string(schema) + ", \"product\": \"" + std::string(product) +
           "\", \"channel\": \"stable\", \"version\": \"0.2.0\", \"release_tag\": \"v0.2.0\", "
           "\"published_at\": \"whenever\", \"files\": " +
           std::string(files) + std::string(extra) + "}";
}

TEST(UpdateManifest, ReadsEveryFieldAndSkipsUnknownKeys) {
    // size and notes are not fields of the record, and notes nests an array holding an object, so
    // parse must skip whole values, not only scalars.
    const auto manifest = UpdateManifest::parse(
        manifest_text("1", "vexmoor", "[" + file_entry("x86_64-apple-darwin", ", \"size\": 12") + "]",
                      ", \"notes\": [1, {}]"));
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(manifest->version, "0.2.0");
    EXPECT_EQ(manifest->published_at, "whenever");
    ASSERT_EQ(manifest->files.size(), 1u);
    EXPECT_EQ(manifest->files[0].archive_format, "tar.gz");
    EXPECT_EQ(manifest->files[0].url, "https://127.0.0.1/x86_64-apple-darwin");
    EXPECT_TRUE(manifest->validate());
}

TEST(UpdateManifest, UnreadableDocuments) {
    const std::string files = "[" + file_entry("t") + "]";
    // Each text fails for one reason: no blob_path, no files, files null, version given twice,
    // text after the closing brace, and a null product.
    const std::vector<std::string> texts = {
        manifest_text("1", "vexmoor",
                      "[{\"archive_name\": \"a\", \"target\": \"t\", \"archive_format\": \"zip\", "
                      "\"url\": \"u\", \"sha256\": \"s\"}]"),  // no blob_path
        std::string("{\"schema_version\": 1, \"product\": \"vexmoor\", \"channel\": \"c\", ") +
            "\"version\": \"0.2.0\", \"release_tag\": \"r\", \"published_at\": \"p\"}",  // no files
        manifest_text("1", "vexmoor", "null"),
        manifest_text("1", "vexmoor", files, ", \"version\": \"0.3.0\""),
        manifest_text("1", "vexmoor", files) + " trailing",
        "{\"schema_version\": 1, \"product\": null}",
    };
    // These all fail inside parse, so the kind is Json and validate never runs.
    for (const auto& text : texts) {
        const auto manifest = UpdateManifest::parse(text);
        ASSERT_FALSE(manifest) << text;
        EXPECT_EQ(manifest.error().kind(), ErrorKind::Json) << text;
    }
    // The array form of a record reads too.
    EXPECT_TRUE(
        UpdateManifest::parse("[1, \"vexmoor\", \"stable\", \"0.2.0\", \"v\", \"p\", [[\"a\", \"t\", "
                              "\"zip\", \"b\", \"u\", \"s\"]]]"));
}

// Each value differs from every other, so a field read into another's member
// shows; the array form holds the values in the order of the keys.
TEST(UpdateManifest, EachKeyLandsInItsOwnMemberInBothForms) {
    // Keys appear in the reverse of the array order, so a reader that filled members by position
    // instead of by name would put values in the wrong place.
    const std::string object_form =
        R"({"files": [{"sha256": "f6", "url": "f5", "blob_path": "f4", "archive_format": "f3", )"
        R"("target": "f2", "archive_name": "f1"}], "published_at": "m6", "release_tag": "m5", )"
        R"("version": "m4", "channel": "m3", "product": "m2", "schema_version": 7})";
    // Position 1 is schema_version, then product through published_at, then files as an array of
    // six-value arrays.
    const std::string array_form =
        R"([7, "m2", "m3", "m4", "m5", "m6", [["f1", "f2", "f3", "f4", "f5", "f6"]]])";
    for (const auto& text : {object_form, array_form}) {
        const auto manifest = UpdateManifest::parse(text);
        ASSERT_TRUE(manifest) << manifest.error().message();
        // Schema 7 parses fine; only validate looks at the schema version.
        EXPECT_EQ(manifest->schema_version, 7u);
        const std::vector<std::string> manifest_values = {manifest->product, manifest->channel,
                                                          manifest->version, manifest->release_tag,
                                                          manifest->published_at};
        EXPECT_EQ(manifest_values, (std::vector<std::string>{"m2", "m3", "m4", "m5", "m6"})) << text;
        ASSERT_EQ(manifest->files.size(), 1u);
        const auto& file = manifest->files[0];
        const std::vector<std::string> file_values = {file.archive_name, file.target, file.archive_format,
                                                      file.blob_path,    file.url,    file.sha256};
        EXPECT_EQ(file_values, (std::vector<std::string>{"f1", "f2", "f3", "f4", "f5", "f6"})) << text;
    }
}

TEST(UpdateManifest, ValidateTestsSchemaThenProductThenFiles) {
    // Each case fails the first check it meets, which shows the order: schema 2 is reported even
    // with a wrong product. Product is compared exactly, so case and a trailing space count. An
    // empty list is reported only once the first two pass.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {manifest_text("2", "other", "[]"), "Updater error: unsupported manifest schema version: 2"},
        {manifest_text("1", "Vexmoor", "[]"), "Updater error: unexpected manifest product: Vexmoor"},
        {manifest_text("1", "vexmoor ", "[]"), "Updater error: unexpected manifest product: vexmoor "},
        {manifest_text("1", "vexmoor", "[]"), "Updater error: manifest contains no files"},
    };
    for (const auto& [text, message] : cases) {
        const auto manifest = UpdateManifest::parse(text);
        ASSERT_TRUE(manifest) << text;
        const auto valid = manifest->validate();
        ASSERT_FALSE(valid) << text;
        EXPECT_EQ(valid.error().message(), message);
    }
}

TEST(UpdateManifest, MatchingFileIsTheFirstExactTarget) {
    // Four entries: wrong case, trailing space, then two exact matches named first.zip and
    // second.zip.
    const auto manifest = UpdateManifest::parse(
        manifest_text("1", "vexmoor",
                      "[" + file_entry("X86_64-apple-darwin") + ", " + file_entry("x86_64-apple-darwin ") +
                          ", " + file_entry("x86_64-apple-darwin", "", "first.zip") + ", " +
                          file_entry("x86_64-apple-darwin", "", "second.zip") + "]"));
    ASSERT_TRUE(manifest);
    const auto chosen = manifest->matching_file("x86_64-apple-darwin");
    ASSERT_TRUE(chosen);
    // When two entries match, the earlier one wins.
    EXPECT_EQ(chosen->archive_name, "first.zip");
    // Comparison is on the whole string, so a prefix or an added newline finds nothing.
    EXPECT_FALSE(manifest->matching_file("x86_64-apple"));
    EXPECT_FALSE(manifest->matching_file("x86_64-apple-darwin\n"));
}

}  // namespace
}  // namespace vexmoor::updater
