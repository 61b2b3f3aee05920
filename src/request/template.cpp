#include "request/template.hpp"

#include <vector>

namespace vexmoor::request {

namespace {

// Replaces every occurrence of `placeholder`, left to right without overlap;
// the inserted value is not searched again.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    std::size_t position = text.find(placeholder);
    if (position == std::string::npos) return;
    std::string out;
    std::size_t copied = 0;
    while (position != std::string::npos) {
        out.append(text, copied, position - copied);
        out += value;
        copied = position + placeholder.size();
        position = text.find(placeholder, copied);
    }
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}

void render_pass(std::string& text, std::string_view prefix, const Variables& variables) {
    if (text.find(prefix) == std::string::npos) return;
    std::string placeholder;
    for (const auto& [name, value] : variables) {
        placeholder.assign(prefix);
        placeholder += name;
        placeholder += "}}";
        replace_all(text, placeholder, value);
    }
}

}  // namespace

Result<std::string> TemplateRenderer::render_template(std::string_view text, const Variables& variables) {
    std::string rendered(text);
    render_pass(rendered, "{{env.", variables);
    render_pass(rendered, "{{config.", variables);
    return rendered;
}

Result<platform::Json> TemplateRenderer::render_json_template(const platform::Json& value,
                                                              const Variables& variables) {
    platform::Json rendered = value;
    // An explicit stack instead of recursion: the depth of the value is
    // whatever the request file nests, and must not reach the call stack.
    std::vector<platform::Json*> pending{&rendered};
    while (!pending.empty()) {
        platform::Json* node = pending.back();
        pending.pop_back();
        if (node->is_string()) {
            *node = TRY(render_template(node->get_ref<const std::string&>(), variables));
        } else if (node->is_structured()) {
            for (auto& member : *node) pending.push_back(&member);
        }
    }
    return rendered;
}

}  // namespace vexmoor::request
