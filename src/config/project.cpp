#include "config/project.hpp"

#include "config/yaml_reader.hpp"

namespace vexmoor::config {

namespace {

using yaml::Presence;

enum class ProjectField { Name, BaseUrl, Timeout, Variables };
constexpr yaml::NamedField<ProjectField> project_fields[] = {
    {"name", Presence::Required, ProjectField::Name},
    {"base_url", Presence::Required, ProjectField::BaseUrl},
    {"timeout", Presence::Optional, ProjectField::Timeout},
    {"variables", Presence::Optional, ProjectField::Variables},
};

Result<ProjectConfig> read_project(yaml::Reader& reader, yaml::Value value) {
    ProjectConfig config;
    TRY(reader.record(value, "ProjectConfig", project_fields,
                      [&](ProjectField field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case ProjectField::Name:
                                  config.name = TRY(reader.text(entry));
                                  break;
                              case ProjectField::BaseUrl:
                                  config.base_url = TRY(reader.text(entry));
                                  break;
                              case ProjectField::Timeout:
                                  config.timeout = TRY(reader.u64(entry));
                                  break;
                              case ProjectField::Variables:
                                  config.variables = TRY(reader.text_map(entry));
                                  break;
                          }
                          return {};
                      }));
    return config;
}

}  // namespace

Result<ProjectConfig> parse_project_config(std::string_view text) {
    return yaml::read_document<ProjectConfig>(text, read_project);
}

}  // namespace vexmoor::config
