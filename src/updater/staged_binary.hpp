#pragma once

#include <filesystem>

#include "error/error.hpp"

namespace vexmoor::updater {

// What was staged, kept beside the staged executable in "<binary>.sha256":
// its size and SHA-256 digest once the unpacking is complete. The swap
// installs a staged file only while it still matches, so a file that was
// changed or cut after staging never becomes the program.

// Records the file at `binary` as it is now. Io case when it cannot be read
// or the record cannot be written.
Result<void> record_staged_binary(const std::filesystem::path& binary);

// Whether `binary` has the size and digest recorded for it. No record, one
// that does not read as a record, or a file that cannot be read, is no match.
bool matches_staged_record(const std::filesystem::path& binary);

}  // namespace vexmoor::updater
