/*
 * Reads `config.yaml` text into a ProjectConfig through the YAML document reader, using one field
 * table in which `name` and `base_url` must appear and `timeout` and `variables` may be left out.
 */
#include "config/project.hpp"

#include "config/yaml_reader.hpp"

namespace vexmoor::config {

namespace {

using platform::Presence;
using platform::read_member;
using yaml::Reader;

constexpr yaml::RecordField<ProjectConfig> project_fields[] = {
    {"name", Presence::Required, read_member<&ProjectConfig::name, &Reader::text>},
    {"base_url", Presence::Required, read_member<&ProjectConfig::base_url, &Reader::text>},
    {"timeout", Presence::Optional, read_member<&ProjectConfig::timeout, &Reader::u64>},
    {"variables", Presence::Optional, read_member<&ProjectConfig::variables, &Reader::text_map>},
};

Result<ProjectConfig> read_project(Reader& reader, yaml::Value value) {
    return reader.record(value, "ProjectConfig", project_fields);
}

}  // namespace

Result<ProjectConfig> parse_project_config(std::string_view text) {
    return yaml::read_document<ProjectConfig>(text, read_project);
}

}  // namespace vexmoor::config
