/*
 * Checks TemplateRenderer's two entry points with labelled table cases: render_template on plain
 * text and render_json_template on JSON bodies. The cases fix the placeholder syntax ({{env.NAME}}
 * and {{config.NAME}}, matched byte for byte with no blanks), a pass over the env form followed by
 * a pass over the config form, and a size limit that every string of one JSON body shares. They
 * also show that only string values of a JSON body are rendered. Every expectation streams the
 * case label, so a failure names its row.
 */
#include "request/template.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vexmoor::request {
namespace {

using platform::Json;

// One row of the text table: expected is the whole rendered text, which equals the input wherever
// a placeholder is left alone.
struct RenderCase {
    const char* label;
    std::string text;
    Variables variables;
    std::string expected;
};

TEST(TemplateRendererTest, RendersText) {
    const Variables host{{"HOST", "api"}};
    // Each row varies one thing against the single HOST entry. Placeholders that are unknown or
    // malformed are kept byte for byte rather than dropped or rejected. The last rows show the two
    // passes: an env value holding {{config.B}} becomes b, while a config value holding {{env.B}}
    // is left as written, and a value's own placeholder is not expanded again.
    const RenderCase cases[] = {
        {"env form", "{{env.HOST}}/users", host, "api/users"},
        {"config form gives the same value", "{{config.HOST}}/users", host, "api/users"},
        {"every occurrence", "{{env.HOST}}-{{config.HOST}}-{{env.HOST}}", host, "api-api-api"},
        {"blanks inside the braces", "{{ env.HOST }}", host, "{{ env.HOST }}"},
        {"other letter case of the name", "{{env.host}}", host, "{{env.host}}"},
        {"other prefix", "{{var.HOST}}{{ENV.HOST}}{{HOST}}", host, "{{var.HOST}}{{ENV.HOST}}{{HOST}}"},
        {"unknown name", "{{env.PORT}}", host, "{{env.PORT}}"},
        {"unclosed placeholder", "{{env.HOST}", host, "{{env.HOST}"},
        {"empty map", "{{env.HOST}}", {}, "{{env.HOST}}"},
        {"empty name", "a{{env.}}b", {{"", "-"}}, "a-b"},
        {"a value is not searched again for its own name",
         "{{env.SELF}}",
         {{"SELF", "<{{env.SELF}}>"}},
         "<{{env.SELF}}>"},
        {"config form brought in by the first pass is rendered",
         "{{env.A}}",
         {{"A", "{{config.B}}"}, {"B", "b"}},
         "b"},
        {"env form brought in by the second pass stays",
         "{{config.A}}",
         {{"A", "{{env.B}}"}, {"B", "b"}},
         "{{env.B}}"},
        {"values are inserted verbatim", "{{env.A}}", {{"A", "$1 \\n {{"}}, "$1 \\n {{"},
    };
    for (const auto& c : cases) {
        auto rendered = TemplateRenderer::render_template(c.text, c.variables);
        // ASSERT ends the test at the first row that fails to render, because the next line
        // dereferences the result.
        ASSERT_TRUE(rendered.has_value()) << c.label;
        EXPECT_EQ(*rendered, c.expected) << c.label;
    }
}

// Variables L00 to L{levels}, each holding two placeholders of the next in
// the given form: rendering L00 doubles the text once per level.
Variables doubling_chain(int levels, const std::string& prefix) {
    Variables chain;
    // Two-digit names keep the keys fixed-width: level 3 is L03 and level 40 is L40.
    const auto name = [](int level) { return fmt::format("L{:02}", level); };
    for (int level = 0; level < levels; ++level) {
        const std::string next = "{{" + prefix + "." + name(level + 1) + "}}";
        // With prefix env, L00 holds {{env.L01}}{{env.L01}}, so each level doubles the number of
        // placeholders of the next.
        chain[name(level)] = next + next;
    }
    // The chain ends in one byte, so 20 levels render L00 to 2^20 x's, the 1u << 20 expected
    // below, and 40 levels would give 2^40.
    chain[name(levels)] = "x";
    return chain;
}

TEST(TemplateRendererTest, ATextMayNotGrowPastTheLimit) {
    const std::size_t limit = TemplateRenderer::max_rendered_bytes;
    const std::string too_large =
        "Template rendering error: the rendered text would be larger than the limit of 16777216 bytes";
    struct LimitCase {
        const char* label;
        std::string text;
        Variables variables;
        std::size_t rendered_size;  // 0 when the rendering fails
    };
    // Rows on both sides of the limit. A value of exactly limit bytes passes, and one extra
    // literal byte fails. A text of limit + 9 bytes that renders to limit + 1 passes, so input
    // that is already past the limit is accepted when rendering does not make it larger.
    const LimitCase cases[] = {
        {"a doubling chain of 40 levels", "{{env.L00}}", doubling_chain(40, "env"), 0},
        {"the same chain in the config form", "{{config.L00}}", doubling_chain(40, "config"), 0},
        {"a chain that stays below the limit", "{{env.L00}}", doubling_chain(20, "env"), 1u << 20},
        {"a value of exactly the limit", "{{env.BIG}}", {{"BIG", std::string(limit, 'b')}}, limit},
        {"one byte more", "{{env.BIG}}!", {{"BIG", std::string(limit, 'b')}}, 0},
        {"a text past the limit that does not grow",
         std::string(limit, 't') + "{{env.A}}",
         {{"A", "a"}},
         limit + 1},
    };
    for (const auto& c : cases) {
        auto rendered = TemplateRenderer::render_template(c.text, c.variables);
        // A rendered_size of 0 marks a row that must fail with exactly the too_large message.
        if (c.rendered_size == 0) {
            ASSERT_FALSE(rendered.has_value()) << c.label;
            EXPECT_EQ(rendered.error().message(), too_large) << c.label;
        } else {
            ASSERT_TRUE(rendered.has_value()) << c.label;
            EXPECT_EQ(rendered->size(), c.rendered_size) << c.label;
        }
    }

    // The strings of one JSON body share the limit.
    const Variables half{{"HALF", std::string(limit / 2, 'h')}};
    // Two halves add up to at most limit bytes, so the array passes.
    EXPECT_TRUE(TemplateRenderer::render_json_template(Json::array({"{{env.HALF}}", "{{env.HALF}}"}), half));
    // Three halves spread over a nested object are each well below the limit but exceed it
    // together, so the whole body is refused.
    const auto body = TemplateRenderer::render_json_template(
        Json::object({{"a", "{{env.HALF}}"}, {"b", {"{{env.HALF}}", "{{env.HALF}}"}}}), half);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().message(), too_large);
}

// Strings are rendered at any depth of arrays and objects; numbers, booleans, null and object keys
// come back unchanged.
TEST(TemplateRendererTest, RendersStringLeavesOfJsonOnly) {
    const Variables variables{{"ID", "42"}, {"NAME", "ann"}};
    const Json body = Json::parse(R"({
        "id": "{{env.ID}}",
        "n": 5,
        "f": 1.5,
        "ok": true,
        "none": null,
        "tags": ["{{config.NAME}}", ["{{env.ID}}"], {"deep": "x{{env.ID}}"}],
        "{{env.ID}}": "key stays"
    })");
    const Json expected = Json::parse(R"({
        "id": "42",
        "n": 5,
        "f": 1.5,
        "ok": true,
        "none": null,
        "tags": ["ann", ["42"], {"deep": "x42"}],
        "{{env.ID}}": "key stays"
    })");
    auto rendered = TemplateRenderer::render_json_template(body, variables);
    ASSERT_TRUE(rendered.has_value());
    // Comparing the serialized texts checks every member at once.
    EXPECT_EQ(platform::json_text(*rendered), platform::json_text(expected));
    // The rendered 42 stays a JSON string and is not read as a number.
    EXPECT_TRUE((*rendered)["id"].is_string());

    // A body that is itself a single string is rendered too.
    auto scalar = TemplateRenderer::render_json_template(Json("{{env.ID}}"), variables);
    ASSERT_TRUE(scalar.has_value());
    EXPECT_EQ(*scalar, Json("42"));
}

}  // namespace
}  // namespace vexmoor::request
