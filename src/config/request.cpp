#include "config/request.hpp"

#include <type_traits>
#include <vector>

#include "config/yaml_json.hpp"
#include "config/yaml_reader.hpp"

namespace vexmoor::config {

namespace {

using yaml::Presence;

constexpr yaml::NamedCase<AuthRequirement> auth_requirement_names[] = {
    {"required", AuthRequirement::Required},
    {"skip", AuthRequirement::Skip},
};
constexpr yaml::NamedCase<ValidationOperator> operator_names[] = {
    {"exists", ValidationOperator::Exists},
    {"not_exists", ValidationOperator::NotExists},
    {"equals", ValidationOperator::Equals},
    {"not_equals", ValidationOperator::NotEquals},
    {"contains", ValidationOperator::Contains},
    {"greater_than", ValidationOperator::GreaterThan},
    {"less_than", ValidationOperator::LessThan},
    {"greater_than_or_equal", ValidationOperator::GreaterThanOrEqual},
    {"less_than_or_equal", ValidationOperator::LessThanOrEqual},
    {"matches", ValidationOperator::Matches},
};

enum class RequestField { Name, Method, Endpoint, Headers, Query, Body, Auth, Validate, Extract, DependsOn };
constexpr yaml::NamedField<RequestField> request_fields[] = {
    {"name", Presence::Required, RequestField::Name},
    {"method", Presence::Optional, RequestField::Method},
    {"endpoint", Presence::Required, RequestField::Endpoint},
    {"headers", Presence::Optional, RequestField::Headers},
    {"query", Presence::Optional, RequestField::Query},
    {"body", Presence::Optional, RequestField::Body},
    {"auth", Presence::Optional, RequestField::Auth},
    {"validate", Presence::Optional, RequestField::Validate},
    {"extract", Presence::Optional, RequestField::Extract},
    {"depends_on", Presence::Optional, RequestField::DependsOn},
};

enum class ValidationField { Status, Body, ResponseTimeMs };
constexpr yaml::NamedField<ValidationField> validation_fields[] = {
    {"status", Presence::Optional, ValidationField::Status},
    {"body", Presence::Optional, ValidationField::Body},
    {"response_time_ms", Presence::Optional, ValidationField::ResponseTimeMs},
};

enum class RuleField { Path, Operator, Value };
constexpr yaml::NamedField<RuleField> rule_fields[] = {
    {"path", Presence::Required, RuleField::Path},
    {"operator", Presence::Required, RuleField::Operator},
    {"value", Presence::Optional, RuleField::Value},
};

enum class ExtractionField { Name, Path, Default };
constexpr yaml::NamedField<ExtractionField> extraction_fields[] = {
    {"name", Presence::Required, ExtractionField::Name},
    {"path", Presence::Required, ExtractionField::Path},
    {"default", Presence::Optional, ExtractionField::Default},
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
    TRY(reader.record(value, "BodyValidationRule", rule_fields,
                      [&](RuleField field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case RuleField::Path:
                                  rule.path = TRY(reader.text(entry));
                                  break;
                              case RuleField::Operator:
                                  rule.op = TRY(reader.variant(entry, operator_names));
                                  break;
                              case RuleField::Value:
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
                      [&](ValidationField field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case ValidationField::Status:
                                  validation.status = TRY(reader.optional_u16(entry));
                                  break;
                              case ValidationField::Body:
                                  validation.body = TRY(read_list(reader, entry, read_rule));
                                  break;
                              case ValidationField::ResponseTimeMs:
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
                      [&](ExtractionField field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case ExtractionField::Name:
                                  extraction.name = TRY(reader.text(entry));
                                  break;
                              case ExtractionField::Path:
                                  extraction.path = TRY(reader.text(entry));
                                  break;
                              case ExtractionField::Default:
                                  extraction.default_value = TRY(yaml::optional_json(reader, entry));
                                  break;
                          }
                          return {};
                      }));
    return extraction;
}

Result<RequestConfig> read_request(yaml::Reader& reader, yaml::Value value) {
    RequestConfig request;
    TRY(reader.record(value, "RequestConfig", request_fields,
                      [&](RequestField field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case RequestField::Name:
                                  request.name = TRY(reader.text(entry));
                                  break;
                              case RequestField::Method:
                                  request.method = TRY(reader.text(entry));
                                  break;
                              case RequestField::Endpoint:
                                  request.endpoint = TRY(reader.text(entry));
                                  break;
                              case RequestField::Headers:
                                  request.headers = TRY(reader.text_map(entry));
                                  break;
                              case RequestField::Query:
                                  request.query = TRY(reader.text_map(entry));
                                  break;
                              case RequestField::Body:
                                  request.body = TRY(yaml::optional_json(reader, entry));
                                  break;
                              case RequestField::Auth:
                                  request.auth = TRY(reader.variant(entry, auth_requirement_names));
                                  break;
                              case RequestField::Validate:
                                  request.validate = TRY(read_validation(reader, entry));
                                  break;
                              case RequestField::Extract:
                                  request.extract = TRY(read_list(reader, entry, read_extraction));
                                  break;
                              case RequestField::DependsOn:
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
