/*
 * Reads the release manifest from JSON text into UpdateManifest through the record reader. The
 * document is parsed once. Each field table then drives how its keys map onto struct members, and
 * the files array is read element by element as ManifestFile records. validate checks the parsed
 * values separately, so a caller runs parse and then validate before trusting matching_file.
 */
#include "updater/manifest.hpp"

#include <fmt/format.h>

#include "updater/json_record.hpp"

namespace vexmoor::updater {

namespace {

// Far more files than any release ships.
constexpr std::size_t max_manifest_files = 1024;

using platform::Presence;
using platform::read_member;

// Every key is Required, so an object without one fails with "missing field". In the array form
// the six values must come in exactly this order.
constexpr json::RecordField<ManifestFile> file_fields[] = {
    {"archive_name", Presence::Required, read_member<&ManifestFile::archive_name, json::read_string>},
    {"target", Presence::Required, read_member<&ManifestFile::target, json::read_string>},
    {"archive_format", Presence::Required, read_member<&ManifestFile::archive_format, json::read_string>},
    {"blob_path", Presence::Required, read_member<&ManifestFile::blob_path, json::read_string>},
    {"url", Presence::Required, read_member<&ManifestFile::url, json::read_string>},
    {"sha256", Presence::Required, read_member<&ManifestFile::sha256, json::read_string>},
};

Result<ManifestFile> read_file(const json::Node& node) {
    return json::read_record(node, "struct ManifestFile", file_fields);
}

Result<std::vector<ManifestFile>> read_files(const json::Node& node) {
    if (node.kind != json::NodeKind::Array)
        return error::fail(json::error_at("invalid type, expected a sequence", node.end));
    // The cap is checked before any element is read as a record, so an oversized list fails
    // without reading its files.
    if (node.items.size() > max_manifest_files)
        return error::fail(json::error_at("too many files", node.end));
    std::vector<ManifestFile> files;
    // The first bad element ends the read with its own error, and the files already read are
    // dropped.
    for (const auto& item : node.items) files.push_back(TRY(read_file(item)));
    return files;
}

constexpr json::RecordField<UpdateManifest> manifest_fields[] = {
    {"schema_version", Presence::Required, read_member<&UpdateManifest::schema_version, json::read_u32>},
    {"product", Presence::Required, read_member<&UpdateManifest::product, json::read_string>},
    {"channel", Presence::Required, read_member<&UpdateManifest::channel, json::read_string>},
    {"version", Presence::Required, read_member<&UpdateManifest::version, json::read_string>},
    {"release_tag", Presence::Required, read_member<&UpdateManifest::release_tag, json::read_string>},
    {"published_at", Presence::Required, read_member<&UpdateManifest::published_at, json::read_string>},
    {"files", Presence::Required, read_member<&UpdateManifest::files, read_files>},
};

}  // namespace

Result<UpdateManifest> UpdateManifest::parse(std::string_view text) {
    const auto document = TRY(json::parse_document(text));
    return json::read_record(document, "struct UpdateManifest", manifest_fields);
}

Result<void> UpdateManifest::validate() const {
    if (schema_version != 1)
        return error::fail(
            VexMoorError::updater(fmt::format("unsupported manifest schema version: {}", schema_version)));
    if (product != "vexmoor")
        return error::fail(VexMoorError::updater(fmt::format("unexpected manifest product: {}", product)));
    // Schema and product are checked first, so a foreign manifest reports that even when it also
    // has no files.
    if (files.empty()) return error::fail(VexMoorError::updater("manifest contains no files"));
    return {};
}

// A linear scan in manifest order. When several entries share a target, the earlier one wins and
// is returned as a copy.
std::optional<ManifestFile> UpdateManifest::matching_file(std::string_view target) const {
    for (const auto& file : files)
        if (file.target == target) return file;
    return std::nullopt;
}

}  // namespace vexmoor::updater
