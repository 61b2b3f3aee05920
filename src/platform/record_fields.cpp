/*
 * Builds the duplicate-field and missing-field messages with the key in backticks, such as missing
 * field `name`.
 */
#include "platform/record_fields.hpp"

namespace vexmoor::platform {

namespace {

std::string quoted_key(std::string_view key) { return "`" + std::string(key) + "`"; }

}  // namespace

std::string duplicate_field_message(std::string_view key) { return "duplicate field " + quoted_key(key); }

std::string missing_field_message(std::string_view key) { return "missing field " + quoted_key(key); }

}  // namespace vexmoor::platform
