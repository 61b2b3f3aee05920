#include "config/project.hpp"

#include "config/yaml_reader.hpp"

namespace vexmoor::config {

namespace {

using yaml::Presence;

constexpr yaml::Field project_fields[] = {
    {"name", Presence::Required},
    {"base_url", Presence::Required},
    {"timeout", Presence::Optional},
    {"variables", Presence::Optional},
};

Result<ProjectConfig> read_project(yaml::Reader& reader, yaml::Value value) {
    ProjectConfig config;
    TRY(reader.record(value, "ProjectConfig", project_fields,
                      [&](std::size_t field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case 0:
                                  config.name = TRY(reader.text(entry));
                                  break;
                              case 1:
                                  config.base_url = TRY(reader.text(entry));
                                  break;
                              case 2:
                                  config.timeout = TRY(reader.u64(entry));
                                  break;
                              case 3:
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
