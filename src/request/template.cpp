#include "request/template.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vexmoor::request {

namespace {

// Placeholders may stand in values, so each pass can multiply a text: a
// chain of variables that each hold two placeholders of the next doubles it
// per link. What one rendering may produce is capped, counted before the
// text is built.
class RenderBudget {
public:
    explicit RenderBudget(std::size_t bytes) : remaining_(bytes) {}

    std::size_t remaining() const { return remaining_; }
    // A rendered text is done: what it holds is no longer available.
    void spend(std::size_t bytes) { remaining_ -= std::min(bytes, remaining_); }

private:
    std::size_t remaining_;
};

VexMoorError too_large() {
    return VexMoorError::template_error("the rendered text would be larger than the limit of " +
                                        std::to_string(TemplateRenderer::max_rendered_bytes) + " bytes");
}

std::size_t occurrences(std::string_view text, std::string_view placeholder) {
    std::size_t count = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, at + placeholder.size()))
        ++count;
    return count;
}

// Replaces every occurrence of `placeholder`, left to right without overlap;
// the inserted value is not searched again. A text may not grow past `limit`.
Result<void> replace_all(std::string& text, std::string_view placeholder, std::string_view value,
                         std::size_t limit) {
    const std::size_t count = occurrences(text, placeholder);
    if (count == 0) return {};
    const std::size_t kept = text.size() - count * placeholder.size();
    if (value.size() > placeholder.size() && (count > (limit - std::min(kept, limit)) / value.size()))
        return error::fail(too_large());
    std::string out;
    out.reserve(kept + count * value.size());
    std::size_t copied = 0;
    for (std::size_t position = text.find(placeholder); position != std::string::npos;
         position = text.find(placeholder, copied)) {
        out.append(text, copied, position - copied);
        out += value;
        copied = position + placeholder.size();
    }
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return {};
}

Result<void> render_pass(std::string& text, std::string_view prefix, const Variables& variables,
                         std::size_t limit) {
    if (text.find(prefix) == std::string::npos) return {};
    std::string placeholder;
    for (const auto& [name, value] : variables) {
        placeholder.assign(prefix);
        placeholder += name;
        placeholder += "}}";
        TRY(replace_all(text, placeholder, value, limit));
    }
    return {};
}

Result<std::string> render_within(std::string_view text, const Variables& variables, RenderBudget& budget) {
    std::string rendered(text);
    TRY(render_pass(rendered, "{{env.", variables, budget.remaining()));
    TRY(render_pass(rendered, "{{config.", variables, budget.remaining()));
    budget.spend(rendered.size());
    return rendered;
}

}  // namespace

Result<std::string> TemplateRenderer::render_template(std::string_view text, const Variables& variables) {
    RenderBudget budget(max_rendered_bytes);
    return render_within(text, variables, budget);
}

Result<platform::Json> TemplateRenderer::render_json_template(const platform::Json& value,
                                                              const Variables& variables) {
    platform::Json rendered = value;
    // One body is one text on the wire: its strings share the budget.
    RenderBudget budget(max_rendered_bytes);
    // An explicit stack instead of recursion: the depth of the value is
    // whatever the request file nests, and must not reach the call stack.
    std::vector<platform::Json*> pending{&rendered};
    while (!pending.empty()) {
        platform::Json* node = pending.back();
        pending.pop_back();
        if (node->is_string()) {
            *node = TRY(render_within(node->get_ref<const std::string&>(), variables, budget));
        } else if (node->is_structured()) {
            for (auto& member : *node) pending.push_back(&member);
        }
    }
    return rendered;
}

}  // namespace vexmoor::request
