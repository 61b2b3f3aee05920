/*
 * Declares the records that one request file reads into, the enumerations for its `auth` and rule
 * `operator` keys, and the parser that fills them.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "platform/json.hpp"

namespace vexmoor::config {

enum class AuthRequirement { Required, Skip };

enum class ValidationOperator {
    Exists,
    NotExists,
    Equals,
    NotEquals,
    Contains,
    GreaterThan,
    LessThan,
    GreaterThanOrEqual,
    LessThanOrEqual,
    Matches,
};

struct BodyValidationRule {
    std::string path;
    ValidationOperator op = ValidationOperator::Exists;  // YAML key `operator`
    std::optional<platform::Json> value;
};

struct ValidationConfig {
    std::optional<std::uint16_t> status;
    std::vector<BodyValidationRule> body;
    std::optional<std::uint64_t> response_time_ms;
};

struct ExtractionConfig {
    std::string name;
    std::string path;
    std::optional<platform::Json> default_value;  // YAML key `default`
};

// One file of `.vexmoor/requests/`.
struct RequestConfig {
    std::string name;
    std::string method = "GET";
    std::string endpoint;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> query;
    std::optional<platform::Json> body;
    // Starts as Required; the name `skip` under the file's `auth` key gives Skip.
    AuthRequirement auth = AuthRequirement::Required;
    ValidationConfig validate;
    // `extract` and `depends_on` keep the file's order, since read_list appends items in sequence
    // order.
    std::vector<ExtractionConfig> extract;
    std::vector<std::string> depends_on;
};

Result<RequestConfig> parse_request_config(std::string_view text);

}  // namespace vexmoor::config
