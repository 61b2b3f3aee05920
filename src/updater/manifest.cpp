#include "updater/manifest.hpp"

#include <fmt/format.h>

#include "updater/json_record.hpp"

namespace vexmoor::updater {

namespace {

// Far more files than any release ships.
constexpr std::size_t max_manifest_files = 1024;

const json::RecordShape file_shape{"struct ManifestFile",
                                   {{"archive_name", json::Presence::Required},
                                    {"target", json::Presence::Required},
                                    {"archive_format", json::Presence::Required},
                                    {"blob_path", json::Presence::Required},
                                    {"url", json::Presence::Required},
                                    {"sha256", json::Presence::Required}}};

const json::RecordShape manifest_shape{"struct UpdateManifest",
                                       {{"schema_version", json::Presence::Required},
                                        {"product", json::Presence::Required},
                                        {"channel", json::Presence::Required},
                                        {"version", json::Presence::Required},
                                        {"release_tag", json::Presence::Required},
                                        {"published_at", json::Presence::Required},
                                        {"files", json::Presence::Required}}};

Result<ManifestFile> read_file(const json::Node& node) {
    ManifestFile file;
    std::string* const texts[] = {&file.archive_name, &file.target, &file.archive_format,
                                  &file.blob_path,    &file.url,    &file.sha256};
    TRY(json::read_record(node, file_shape, [&](std::size_t field, const json::Node& value) -> Result<void> {
        *texts[field] = TRY(json::read_string(value));
        return {};
    }));
    return file;
}

Result<std::vector<ManifestFile>> read_files(const json::Node& node) {
    if (node.kind != json::NodeKind::Array)
        return error::fail(json::error_at("invalid type, expected a sequence", node.end));
    if (node.items.size() > max_manifest_files)
        return error::fail(json::error_at("too many files", node.end));
    std::vector<ManifestFile> files;
    for (const auto& item : node.items) files.push_back(TRY(read_file(item)));
    return files;
}

}  // namespace

Result<UpdateManifest> UpdateManifest::parse(std::string_view text) {
    const auto document = TRY(json::parse_document(text));
    UpdateManifest manifest;
    std::string* const texts[] = {&manifest.product, &manifest.channel, &manifest.version,
                                  &manifest.release_tag, &manifest.published_at};
    TRY(json::read_record(document, manifest_shape,
                          [&](std::size_t field, const json::Node& value) -> Result<void> {
                              if (field == 0)
                                  manifest.schema_version = TRY(json::read_u32(value));
                              else if (field <= std::size(texts))
                                  *texts[field - 1] = TRY(json::read_string(value));
                              else
                                  manifest.files = TRY(read_files(value));
                              return {};
                          }));
    return manifest;
}

Result<void> UpdateManifest::validate() const {
    if (schema_version != 1)
        return error::fail(
            VexMoorError::updater(fmt::format("unsupported manifest schema version: {}", schema_version)));
    if (product != "vexmoor")
        return error::fail(VexMoorError::updater(fmt::format("unexpected manifest product: {}", product)));
    if (files.empty()) return error::fail(VexMoorError::updater("manifest contains no files"));
    return {};
}

std::optional<ManifestFile> UpdateManifest::matching_file(std::string_view target) const {
    for (const auto& file : files)
        if (file.target == target) return file;
    return std::nullopt;
}

}  // namespace vexmoor::updater
