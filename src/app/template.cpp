/*
 * Both TemplateRenderer methods, as defined here, return their input unchanged and ignore the
 * variables.
 */
#include "app/template.hpp"

namespace vexmoor::app {

Result<std::string> TemplateRenderer::render_template(std::string_view text, const Variables&) {
    return std::string(text);
}

Result<platform::Json> TemplateRenderer::render_json_template(const platform::Json& value, const Variables&) {
    return value;
}

}  // namespace vexmoor::app
