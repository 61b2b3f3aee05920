#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::app {

// The example API the starter configuration points at until the user edits it.
inline constexpr std::string_view example_base_url = "https://api.example.com";

using TemplateContext = std::map<std::string, std::string>;

// A small renderer for the starter files: `{{ name }}` is replaced by the
// context's value (an unknown name is an error), `{% raw %}…{% endraw %}`
// is copied unrendered, and one final newline of the template is dropped.
Result<std::string> render_template(std::string_view source, const TemplateContext& context);

// `text` as it must stand after `key: ` in a YAML block mapping to read back
// as exactly that text: unchanged when its plain form already does, else a
// double-quoted scalar with escapes.
std::string yaml_scalar(std::string_view text);

struct InitFiles {
    std::string config;       // .vexmoor/config.yaml
    std::string auth;         // .vexmoor/auth.yaml
    std::string example;      // .vexmoor/requests/example.yaml
    std::string env_example;  // .env.example
};

Result<InitFiles> render_init_files(const std::optional<std::string>& name,
                                    const std::optional<std::string>& base_url);

}  // namespace vexmoor::app
