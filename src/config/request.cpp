#include "config/request.hpp"

#include <type_traits>
#include <vector>

#include "config/yaml_json.hpp"
#include "config/yaml_reader.hpp"

namespace vexmoor::config {

namespace {

using yaml::Presence;

// In the order of the enumerations' cases.
constexpr std::string_view auth_requirement_names[] = {"required", "skip"};
constexpr std::string_view operator_names[] = {
    "exists",
    "not_exists",
    "equals",
    "not_equals",
    "contains",
    "greater_than",
    "less_than",
    "greater_than_or_equal",
    "less_than_or_equal",
    "matches",
};

constexpr yaml::Field request_fields[] = {
    {"name", Presence::Required},       {"method", Presence::Optional},   {"endpoint", Presence::Required},
    {"headers", Presence::Optional},    {"query", Presence::Optional},    {"body", Presence::Optional},
    {"auth", Presence::Optional},       {"validate", Presence::Optional}, {"extract", Presence::Optional},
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

template <typename ReadItem>
using ItemOf = typename std::invoke_result_t<ReadItem, yaml::Reader&, yaml::Value>::value_type;

// A sequence whose items each read with `read_item(reader, item)`, in order.
template <typename ReadItem>
Result<std::vector<ItemOf<ReadItem>>> read_list(yaml::Reader& reader, yaml::Value value, ReadItem read_item) {
    std::vector<ItemOf<ReadItem>> items;
    TRY(reader.sequence(value, [&](yaml::Value item) -> Result<void> {
        items.push_back(TRY(read_item(reader, item)));
        return {};
    }));
    return items;
}

Result<std::string> read_text(yaml::Reader& reader, yaml::Value value) { return reader.text(value); }

Result<BodyValidationRule> read_rule(yaml::Reader& reader, yaml::Value value) {
    BodyValidationRule rule;
    TRY(reader.record(
        value, "BodyValidationRule", rule_fields, [&](std::size_t field, yaml::Value entry) -> Result<void> {
            switch (field) {
                case 0:
                    rule.path = TRY(reader.text(entry));
                    break;
                case 1:
                    rule.op = static_cast<ValidationOperator>(TRY(reader.variant(entry, operator_names)));
                    break;
                case 2:
                    rule.value = TRY(yaml::optional_json(reader, entry));
                    break;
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
                              case 0:
                                  validation.status = TRY(reader.optional_u16(entry));
                                  break;
                              case 1:
                                  validation.body = TRY(read_list(reader, entry, read_rule));
                                  break;
                              case 2:
                                  validation.response_time_ms = TRY(reader.optional_u64(entry));
                                  break;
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
                              case 0:
                                  extraction.name = TRY(reader.text(entry));
                                  break;
                              case 1:
                                  extraction.path = TRY(reader.text(entry));
                                  break;
                              case 2:
                                  extraction.default_value = TRY(yaml::optional_json(reader, entry));
                                  break;
                          }
                          return {};
                      }));
    return extraction;
}

Result<RequestConfig> read_request(yaml::Reader& reader, yaml::Value value) {
    RequestConfig request;
    TRY(reader.record(
        value, "RequestConfig", request_fields, [&](std::size_t field, yaml::Value entry) -> Result<void> {
            switch (field) {
                case 0:
                    request.name = TRY(reader.text(entry));
                    break;
                case 1:
                    request.method = TRY(reader.text(entry));
                    break;
                case 2:
                    request.endpoint = TRY(reader.text(entry));
                    break;
                case 3:
                    request.headers = TRY(reader.text_map(entry));
                    break;
                case 4:
                    request.query = TRY(reader.text_map(entry));
                    break;
                case 5:
                    request.body = TRY(yaml::optional_json(reader, entry));
                    break;
                case 6:
                    request.auth =
                        static_cast<AuthRequirement>(TRY(reader.variant(entry, auth_requirement_names)));
                    break;
                case 7:
                    request.validate = TRY(read_validation(reader, entry));
                    break;
                case 8:
                    request.extract = TRY(read_list(reader, entry, read_extraction));
                    break;
                case 9:
                    request.depends_on = TRY(read_list(reader, entry, read_text));
                    break;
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
