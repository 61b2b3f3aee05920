#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace vexmoor::updater {

// A semantic version by SemVer 2.0.0: major.minor.patch, an optional
// pre-release after "-" and optional build metadata after "+".
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::vector<std::string> build;        // dot-separated identifiers
};

// The whole text must be a version: no blanks, no "v" in front. Anything else
// is the Semver case.
Result<SemanticVersion> parse_version(std::string_view text);

// The canonical text: numbers, then "-" and the pre-release, then "+" and the
// build metadata.
std::string version_text(const SemanticVersion& version);

// SemVer precedence (numbers, then pre-release, where a release ranks above
// its pre-releases), with the build metadata as the last tie-break: none ranks
// below some, and two are compared identifier by identifier like pre-releases.
std::strong_ordering compare_versions(const SemanticVersion& left, const SemanticVersion& right);

}  // namespace vexmoor::updater
