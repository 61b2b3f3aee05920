#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace vexmoor::updater {

// One release archive of the manifest.
struct ManifestFile {
    std::string archive_name;
    std::string target;
    std::string archive_format;
    std::string blob_path;
    std::string url;
    std::string sha256;
};

// The release server's description of its newest release.
struct UpdateManifest {
    std::uint32_t schema_version = 0;
    std::string product;
    std::string channel;
    std::string version;
    std::string release_tag;
    std::string published_at;
    std::vector<ManifestFile> files;

    // Every key required, null no value; Json case with line and column.
    static Result<UpdateManifest> parse(std::string_view text);

    // Schema 1, product "vexmoor", at least one file; the Updater case
    // otherwise.
    Result<void> validate() const;

    // The first file for exactly this target.
    std::optional<ManifestFile> matching_file(std::string_view target) const;
};

}  // namespace vexmoor::updater
