#pragma once

#include <optional>

#include "config/yaml_reader.hpp"
#include "error/error.hpp"
#include "platform/json.hpp"

namespace vexmoor::config::yaml {

// Reads an optional JSON value (a request body, a validation operand, an
// extraction default). An empty value or a plain null word leaves it absent;
// anything else is converted: mappings to objects, sequences to arrays,
// quoted and block scalars to strings, plain scalars by the core schema.
Result<std::optional<platform::Json>> optional_json(Reader& reader, Value value);

}  // namespace vexmoor::config::yaml
