#include "request/template.hpp"

#include <gtest/gtest.h>

namespace vexmoor::request {
namespace {

using platform::Json;

struct RenderCase {
    const char* label;
    std::string text;
    Variables variables;
    std::string expected;
};

TEST(TemplateRendererTest, RendersText) {
    const Variables host{{"HOST", "api"}};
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
        ASSERT_TRUE(rendered.has_value()) << c.label;
        EXPECT_EQ(*rendered, c.expected) << c.label;
    }
}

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
    EXPECT_EQ(platform::json_text(*rendered), platform::json_text(expected));
    EXPECT_TRUE((*rendered)["id"].is_string());

    auto scalar = TemplateRenderer::render_json_template(Json("{{env.ID}}"), variables);
    ASSERT_TRUE(scalar.has_value());
    EXPECT_EQ(*scalar, Json("42"));
}

}  // namespace
}  // namespace vexmoor::request
