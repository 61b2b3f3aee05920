#include "config/request.hpp"

#include "config/yaml_json.hpp"
#include "config/yaml_reader.hpp"

namespace vexmoor::config {

namespace {

using yaml::Presence;

// In the order of the enumerations' cases.
constexpr std::string_view auth_requirement_names[] = {"required", "skip"};
constexpr std::string_view operator_names[] = {
    "exists",      "not_exists",   "equals", "not_equals", "contains", "greater_than", "less_than",
    "greater_than_or_equal", "less_than_or_equal", "matches",
};

constexpr yaml::Field request_fields[] = {
    {"name", Presence::Required},     {"method", Presence::Optional}, {"endpoint", Presence::Required},
    {"headers", Presence::Optional},  {"query", Presence::Optional},  {"body", Presence::Optional},
    {"auth", Presence::Optional},     {"validate", Presence::Optional}, {"extract", Presence::Optional},
    {"depends_on", Presence::Optional},
};

constexpr yaml::Field validation_fields[] = {
    {"status", Presence::Optional},
    {"body", Presence::Optional},
    {"response_time_ms", Presence::Optional},
};

constexpr yaml::Field rule_fields[] = {
    {"path", Presence::Required},
    {"operator", Presence::Required},
    {"value", Presence::Optional},
};

constexpr yaml::Field extraction_fields[] = {
    {"name", Presence::Required},
    {"path", Presence::Required},
    {"default", Presence::Optional},
};

Result<BodyValidationRule> read_rule(yaml::Reader& reader, yaml::Value value) {
    BodyValidationRule rule;
    TRY(reader.record(value, "BodyValidationRule", rule_fields,
                      [&](std::size_t field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case 0: rule.path = TRY(reader.text(entry)); break;
                              case 1:
                                  rule.op = static_cast<ValidationOperator>(
                                      TRY(reader.variant(entry, operator_names)));
                                  break;
                              case 2: rule.value = TRY(yaml::optional_json(reader, entry)); break;
                          }
                          return {};
                      }));
    return rule;
}

Result<ValidationConfig> read_validation(yaml::Reader& reader, yaml::Value value) {
    ValidationConfig validation;
    TRY(reader.record(value, "ValidationConfig", validation_fields,
                      [&](std::size_t field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case 0: validation.status = TRY(reader.optional_u16(entry)); break;
                              case 1:
                                  TRY(reader.sequence(entry, [&](yaml::Value item) -> Result<void> {
                                      validation.body.push_back(TRY(read_rule(reader, item)));
                                      return {};
                                  }));
                                  break;
                              case 2: validation.response_time_ms = TRY(reader.optional_u64(entry)); break;
                          }
                          return {};
                      }));
    return validation;
}

Result<ExtractionConfig> read_extraction(yaml::Reader& reader, yaml::Value value) {
    ExtractionConfig extraction;
    TRY(reader.record(value, "ExtractionConfig", extraction_fields,
                      [&](std::size_t field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case 0: extraction.name = TRY(reader.text(entry)); break;
                              case 1: extraction.path = TRY(reader.text(entry)); break;
                              case 2: extraction.default_value = TRY(yaml::optional_json(reader, entry)); break;
                          }
                          return {};
                      }));
    return extraction;
}

Result<std::vector<std::string>> read_names(yaml::Reader& reader, yaml::Value value) {
    std::vector<std::string> names;
    TRY(reader.sequence(value, [&](yaml::Value item) -> Result<void> {
        names.push_back(TRY(reader.text(item)));
        return {};
    }));
    return names;
}

Result<std::vector<ExtractionConfig>> read_extractions(yaml::Reader& reader, yaml::Value value) {
    std::vector<ExtractionConfig> extractions;
    TRY(reader.sequence(value, [&](yaml::Value item) -> Result<void> {
        extractions.push_back(TRY(read_extraction(reader, item)));
        return {};
    }));
    return extractions;
}

Result<RequestConfig> read_request(yaml::Reader& reader, yaml::Value value) {
    RequestConfig request;
    TRY(reader.record(value, "RequestConfig", request_fields,
                      [&](std::size_t field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case 0: request.name = TRY(reader.text(entry)); break;
                              case 1: request.method = TRY(reader.text(entry)); break;
                              case 2: request.endpoint = TRY(reader.text(entry)); break;
                              case 3: request.headers = TRY(reader.text_map(entry)); break;
                              case 4: request.query = TRY(reader.text_map(entry)); break;
                              case 5: request.body = TRY(yaml::optional_json(reader, entry)); break;
                              case 6:
                                  request.auth = static_cast<AuthRequirement>(
                                      TRY(reader.variant(entry, auth_requirement_names)));
                                  break;
                              case 7: request.validate = TRY(read_validation(reader, entry)); break;
                              case 8: request.extract = TRY(read_extractions(reader, entry)); break;
                              case 9: request.depends_on = TRY(read_names(reader, entry)); break;
                          }
                          return {};
                      }));
    return request;
}

}  // namespace

Result<RequestConfig> parse_request_config(std::string_view text) {
    return yaml::read_document<RequestConfig>(text, read_request);
}

}  // namespace vexmoor::config
