/*
 * Reads one request file's YAML into a RequestConfig. read_request's field table reads nested
 * records through read_validation and read_extraction, enumerations through name tables, and lists
 * through read_list, which applies one item reader to each sequence item. `body`, `value` and
 * `default` go through optional_json. Each record reader passes a type name to reader.record along
 * with its field table.
 */
#include "config/request.hpp"

#include <functional>
#include <type_traits>
#include <vector>

#include "config/yaml_json.hpp"
#include "config/yaml_reader.hpp"

namespace vexmoor::config {

namespace {

using platform::Presence;
using platform::read_member;
using yaml::optional_json;
using yaml::Reader;

constexpr yaml::NamedCase<AuthRequirement> auth_requirement_names[] = {
    {"required", AuthRequirement::Required},
    {"skip", AuthRequirement::Skip},
};
// The `operator` key of a body rule must be one of these names; each maps to one
// ValidationOperator.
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

// The item type of a reader: the value_type of the Result it returns for a Reader and a
// yaml::Value. Through std::invoke_result_t this works both for free functions such as read_rule
// and for member functions such as &Reader::text.
template <auto ReadItem>
using ItemOf = typename std::invoke_result_t<decltype(ReadItem), Reader&, yaml::Value>::value_type;

// A sequence whose items each read with `ReadItem(reader, item)`, in order.
template <auto ReadItem>
Result<std::vector<ItemOf<ReadItem>>> read_list(Reader& reader, yaml::Value value) {
    std::vector<ItemOf<ReadItem>> items;
    // reader.sequence calls the lambda once per item. The inner TRY returns an item's error from
    // the lambda, and the outer TRY passes on any error from the sequence.
    TRY(reader.sequence(value, [&](yaml::Value item) -> Result<void> {
        // std::invoke lets ReadItem be a member function pointer called on `reader`, as well as a
        // plain function.
        items.push_back(TRY(std::invoke(ReadItem, reader, item)));
        return {};
    }));
    return items;
}

constexpr yaml::RecordField<BodyValidationRule> rule_fields[] = {
    {"path", Presence::Required, read_member<&BodyValidationRule::path, &Reader::text>},
    {"operator", Presence::Required, read_member<&BodyValidationRule::op, yaml::one_of<operator_names>>},
    {"value", Presence::Optional, read_member<&BodyValidationRule::value, optional_json>},
};

Result<BodyValidationRule> read_rule(Reader& reader, yaml::Value value) {
    return reader.record(value, "BodyValidationRule", rule_fields);
}

constexpr yaml::RecordField<ValidationConfig> validation_fields[] = {
    {"status", Presence::Optional, read_member<&ValidationConfig::status, &Reader::optional_u16>},
    {"body", Presence::Optional, read_member<&ValidationConfig::body, read_list<read_rule>>},
    {"response_time_ms", Presence::Optional,
     read_member<&ValidationConfig::response_time_ms, &Reader::optional_u64>},
};

Result<ValidationConfig> read_validation(Reader& reader, yaml::Value value) {
    return reader.record(value, "ValidationConfig", validation_fields);
}

constexpr yaml::RecordField<ExtractionConfig> extraction_fields[] = {
    {"name", Presence::Required, read_member<&ExtractionConfig::name, &Reader::text>},
    {"path", Presence::Required, read_member<&ExtractionConfig::path, &Reader::text>},
    {"default", Presence::Optional, read_member<&ExtractionConfig::default_value, optional_json>},
};

Result<ExtractionConfig> read_extraction(Reader& reader, yaml::Value value) {
    return reader.record(value, "ExtractionConfig", extraction_fields);
}

// Only `name` and `endpoint` are required; `depends_on` is a list of texts read with Reader::text
// per item.
constexpr yaml::RecordField<RequestConfig> request_fields[] = {
    {"name", Presence::Required, read_member<&RequestConfig::name, &Reader::text>},
    {"method", Presence::Optional, read_member<&RequestConfig::method, &Reader::text>},
    {"endpoint", Presence::Required, read_member<&RequestConfig::endpoint, &Reader::text>},
    {"headers", Presence::Optional, read_member<&RequestConfig::headers, &Reader::text_map>},
    {"query", Presence::Optional, read_member<&RequestConfig::query, &Reader::text_map>},
    {"body", Presence::Optional, read_member<&RequestConfig::body, optional_json>},
    {"auth", Presence::Optional, read_member<&RequestConfig::auth, yaml::one_of<auth_requirement_names>>},
    {"validate", Presence::Optional, read_member<&RequestConfig::validate, read_validation>},
    {"extract", Presence::Optional, read_member<&RequestConfig::extract, read_list<read_extraction>>},
    {"depends_on", Presence::Optional, read_member<&RequestConfig::depends_on, read_list<&Reader::text>>},
};

Result<RequestConfig> read_request(Reader& reader, yaml::Value value) {
    return reader.record(value, "RequestConfig", request_fields);
}

}  // namespace

Result<RequestConfig> parse_request_config(std::string_view text) {
    return yaml::read_document<RequestConfig>(text, read_request);
}

}  // namespace vexmoor::config
