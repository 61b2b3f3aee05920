/*
 * Builds the four starter files of `init` with a small template engine. `{{ name }}` tags are
 * filled from a TemplateContext, `{% raw %}...{% endraw %}` blocks are copied verbatim, and any
 * other `{` passes through. Only the project name and base URL come from the user; yaml_scalar
 * writes each as a plain YAML scalar when reading it back gives the same text, and otherwise as a
 * double-quoted scalar with escapes.
 */
#include "app/init_templates.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "platform/utf8.hpp"

namespace vexmoor::app {

namespace {

// Every tag here must have a key in config_context, or rendering fails.
constexpr std::string_view config_template =
    "name: {{ name }}\n"
    "base_url: {{ base_url }}\n"
    "timeout: {{ timeout }}\n"
    "headers:\n"
    "  {{ content_type_header }}: {{ application_json }}\n"
    "  {{ user_agent_header }}: {{ user_agent }}\n";

// The raw blocks keep `{{env.USERNAME}}` and `{{env.PASSWORD}}` literally in the written file,
// which lets this template render with an empty context.
constexpr std::string_view auth_template =
    "type: bearer_token\n"
    "login:\n"
    "  endpoint: /auth/login\n"
    "  method: POST\n"
    "  body:\n"
    "    username: \"{% raw %}{{env.USERNAME}}{% endraw %}\"\n"
    "    password: \"{% raw %}{{env.PASSWORD}}{% endraw %}\"\n"
    "  token_path: \"data.token\"\n"
    "  header_name: Authorization\n"
    "  header_prefix: Bearer\n"
    "  expires_in: 3600\n";

constexpr std::string_view example_request_template =
    "name: Example Request\n"
    "method: GET\n"
    "endpoint: /health\n"
    "auth: skip\n"
    "validate:\n"
    "  status: 200\n";

constexpr std::string_view env_example_template =
    "# Example environment file\n"
    "# Copy this to .env and fill in your actual credentials\n"
    "USERNAME=your_username\n"
    "PASSWORD=your_password\n";

// Strips whitespace at both ends, so `{{ name }}` and `{{name}}` name the same value.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// open is the offset of the first brace, and the body starts two bytes later, after `{{` or `{%`.
// For `{{ name }}` at offset 0 the body is ` name `, trimmed to `name`.
Result<std::string_view> tag_body(std::string_view source, std::size_t open, std::string_view close) {
    const std::size_t end = source.find(close, open + 2);
    if (end == std::string_view::npos)
        return error::fail(VexMoorError::template_error(fmt::format("unclosed tag at offset {}", open)));
    return trim(source.substr(open + 2, end - open - 2));
}

// The `{% endraw %}` that closes a raw block whose content starts at `from`.
std::optional<std::pair<std::size_t, std::size_t>> find_endraw(std::string_view source, std::size_t from) {
    // Each later `{%` is tried in turn; a nested `{% raw %}` is passed over like any other tag, so
    // raw blocks do not nest.
    for (std::size_t at = source.find("{%", from); at != std::string_view::npos;
         at = source.find("{%", at + 2)) {
        const std::size_t end = source.find("%}", at + 2);
        // A `{%` with no `%}` after it means no later tag can be closed either, so the search
        // stops.
        if (end == std::string_view::npos) return std::nullopt;
        if (trim(source.substr(at + 2, end - at - 2)) == "endraw") return std::pair{at, end + 2};
    }
    return std::nullopt;
}

// Letters, digits and underscore, not starting with a digit: `user_agent` passes, while `2x`,
// `a.b` and `env.USER` fail.
bool is_name(std::string_view text) {
    return !text.empty() && !std::isdigit(static_cast<unsigned char>(text.front())) &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Characters a YAML reader takes into a plain scalar unchanged: printable,
// and neither a line break (U+0085, U+2028, U+2029 count as ones) nor the
// byte-order mark.
bool plain_character(char32_t c) {
    // These three lie inside the ranges below, so they are excluded first; U+0085 falls below 0xA0
    // and is out anyway.
    if (c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The reader takes every plain scalar as text exactly as written (30, true
// and ~ included), so only the syntax can change what comes back.
bool plain_form_reads_back(std::string_view text) {
    if (text.empty()) return true;
    static constexpr std::string_view indicators = ",[]{}#&*!|>'\"%@`";
    const char first = text.front();
    // A leading indicator would start a comment, anchor, tag, alias, flow collection, block scalar
    // or quoted scalar instead of text.
    if (indicators.find(first) != std::string_view::npos) return false;
    // `-`, `?` or `:`, alone or followed by a space, starts a sequence entry, key or value; `-1`
    // still passes.
    if ((first == '-' || first == '?' || first == ':') && (text.size() == 1 || text[1] == ' ')) return false;
    // Outer spaces would be stripped on reading, and a trailing colon would turn the text into a
    // key.
    if (first == ' ' || text.back() == ' ' || text.back() == ':') return false;
    // `a: b` would be read as a mapping, and `x #y` would lose its comment part.
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = platform::decode_utf8(text, i);
        // Invalid UTF-8, or a tab, newline or other character plain_character rejects, forces the
        // quoted form.
        if (!c || !plain_character(c->code_point)) return false;
        i += c->length;
    }
    return true;
}

void append_escape(std::string& out, char32_t c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case 0x85:
            out += "\\N";
            return;
        case 0x2028:
            out += "\\L";
            return;
        case 0x2029:
            out += "\\P";
            return;
        default:
            break;
    }
    out += c <= 0xFF ? fmt::format("\\x{:02x}", static_cast<unsigned>(c))
                     : fmt::format("\\u{:04x}", static_cast<unsigned>(c));
}

std::string yaml_double_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = platform::decode_utf8(text, i);
        if (!c) {
            // Not text at all: the byte, as the nearest character there is.
            append_escape(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        // The quote and the backslash are plain characters but must be escaped here; everything
        // else plain is copied as its original UTF-8 bytes, so `say "hi"` becomes `"say \"hi\""`.
        if (plain_character(c->code_point) && c->code_point != '"' && c->code_point != '\\')
            out += text.substr(i, c->length);
        else
            append_escape(out, c->code_point);
        i += c->length;
    }
    out += '"';
    return out;
}

}  // namespace

Result<std::string> render_template(std::string_view source, const TemplateContext& context) {
    // One trailing newline is dropped before rendering, so the result has no final newline.
    if (source.ends_with('\n')) source.remove_suffix(1);
    std::string out;
    std::size_t at = 0;
    while (at < source.size()) {
        const std::size_t open = source.find('{', at);
        // With no brace left, or a brace as the last character, the rest is copied as it stands
        // and rendering ends.
        if (open == std::string_view::npos || open + 1 >= source.size()) {
            out += source.substr(at);
            break;
        }
        out += source.substr(at, open - at);
        const char kind = source[open + 1];
        if (kind == '{') {
            const std::string_view name = TRY(tag_body(source, open, "}}"));
            // A body that is not a name, such as `a b`, fails rather than being left in the
            // output.
            if (!is_name(name))
                return error::fail(
                    VexMoorError::template_error(fmt::format("invalid expression `{}`", name)));
            const auto value = context.find(std::string(name));
            if (value == context.end())
                return error::fail(VexMoorError::template_error(fmt::format("undefined value `{}`", name)));
            out += value->second;
            // tag_body already found this `}}` from the same start, so the search cannot miss, and
            // rendering resumes just after it.
            at = source.find("}}", open + 2) + 2;
        } else if (kind == '%') {
            const std::string_view tag = TRY(tag_body(source, open, "%}"));
            // Only `raw` is known; any other tag name fails.
            if (tag != "raw")
                return error::fail(VexMoorError::template_error(fmt::format("unknown tag `{}`", tag)));
            // For `{% raw %}x{% endraw %}` at offset 0, content is 9 and endraw is {10, 22}, so
            // `x` is copied and rendering resumes at 22.
            const std::size_t content = source.find("%}", open + 2) + 2;
            const auto endraw = find_endraw(source, content);
            if (!endraw) return error::fail(VexMoorError::template_error("raw block without endraw"));
            out += source.substr(content, endraw->first - content);
            at = endraw->second;
        } else {
            // A `{` followed by anything else is literal; only that brace is consumed, so the next
            // character is scanned again.
            out.push_back('{');
            at = open + 1;
        }
    }
    return out;
}

// `my-api` stays as written, while `a: b` becomes `"a: b"`.
std::string yaml_scalar(std::string_view text) {
    return plain_form_reads_back(text) ? std::string(text) : yaml_double_quoted(text);
}

Result<InitFiles> render_init_files(const std::optional<std::string>& name,
                                    const std::optional<std::string>& base_url) {
    // Only name and base_url come from the user and go through yaml_scalar; an absent one falls
    // back to a default, and the other values are fixed.
    const TemplateContext config_context = {
        {"name", yaml_scalar(name.value_or("my-api-project"))},
        {"base_url", yaml_scalar(base_url.value_or(std::string(example_base_url)))},
        {"timeout", "30"},
        {"content_type_header", "Content-Type"},
        {"application_json", "application/json"},
        {"user_agent_header", "User-Agent"},
        {"user_agent", "vexmoor/1.0"},
    };
    InitFiles files;
    files.config = TRY(render_template(config_template, config_context));
    // With an empty context, any `{{ }}` outside a raw block in these templates would fail the
    // render.
    files.auth = TRY(render_template(auth_template, {}));
    files.example = TRY(render_template(example_request_template, {}));
    files.env_example = TRY(render_template(env_example_template, {}));
    return files;
}

}  // namespace vexmoor::app
