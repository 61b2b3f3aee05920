/*
 * Tests the pieces behind project initialization. One is a small template renderer with {{ key }}
 * substitution and {% raw %} blocks. Another is yaml_scalar, which writes a value as a YAML scalar
 * that reads back as the same text. The third is render_init_files, which fills the config
 * template with a project name and base URL and produces the other starter files. The last test
 * parses each rendered config with config::parse_project_config and requires the name and URL to
 * come back exactly.
 */
#include "app/init_templates.hpp"
#include "config/project.hpp"

#include <gtest/gtest.h>

namespace vexmoor::app {
namespace {

TEST(RenderTemplate, SubstitutesRawBlocksAndDropsOneFinalNewline) {
    // Keys are looked up by exact name in this map; anything else in double braces fails.
    const TemplateContext context = {{"name", "shop"}, {"n", "30"}};
    struct Case {
        const char* source;
        const char* expected;
    };
    // Spaces inside the braces are ignored; a raw block is copied verbatim, including tags that
    // would fail outside it; braces that do not open a tag are plain text.
    const Case cases[] = {
        {"name: {{ name }}\n", "name: shop"},
        {"{{name}}-{{  n  }}", "shop-30"},
        {"a\n\n", "a\n"},  // only one final newline goes
        {"\"{% raw %}{{env.USERNAME}}{% endraw %}\"", "\"{{env.USERNAME}}\""},
        {"{%raw%}{{ name }} {% x %}{%endraw%} {{ name }}", "{{ name }} {% x %} shop"},
        {"{ not a tag } {", "{ not a tag } {"},
    };
    for (const auto& c : cases) {
        auto rendered = render_template(c.source, context);
        ASSERT_TRUE(rendered) << c.source << ": " << rendered.error().message();
        EXPECT_EQ(*rendered, c.expected) << c.source;
    }
}

TEST(RenderTemplate, FailuresAreTemplateErrors) {
    // Each source fails for a different reason: an unknown key, an unclosed {{, a dotted name not
    // in the context, a raw block with no endraw, an {% if %} tag, and an unclosed {% tag.
    for (const char* source : {"{{ missing }}", "{{ name", "{{ env.USERNAME }}", "{% raw %}never closed",
                               "{% if x %}", "{% raw"}) {
        auto rendered = render_template(source, {{"name", "x"}});
        ASSERT_FALSE(rendered) << source;
        EXPECT_EQ(rendered.error().kind(), ErrorKind::Template) << source;
    }
}

TEST(YamlScalar, OrdinaryTextStaysPlain) {
    // A colon not followed by a space, or a hash not preceded by one, leaves text plain, as in
    // a:b, :x and a#b.
    for (const char* text :
         {"my-api-project", "shop", "My Shop", "https://api.example.com",
          "http://127.0.0.1:8080/v1?x=1&y=2#top", "a:b", "C#", "100%", "3d-shop", "ünïcödé", "x-1.0",
          // the reader takes plain scalars as written text
          "", "30", "true", "~", "null", "0x1F", "-x", ":x", "a#b"})
        EXPECT_EQ(yaml_scalar(text), text);
}

TEST(YamlScalar, TextThatWouldReadBackDifferentlyIsQuoted) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // Quoting is chosen for ": " anywhere, a leading # or " #", edge spaces, a trailing colon,
    // leading indicator characters and existing quotes; inside double quotes, quotes and
    // backslashes are escaped and control or separator characters become escape sequences.
    const Case cases[] = {
        {"a: b", "\"a: b\""},
        {"#x", "\"#x\""},
        {"shop #1", "\"shop #1\""},
        {" padded ", "\" padded \""},
        {"ends:", "\"ends:\""},
        {"- item", "\"- item\""},
        {"[1, 2]", "\"[1, 2]\""},
        {"{a: 1}", "\"{a: 1}\""},
        {"*alias", "\"*alias\""},
        {"&anchor", "\"&anchor\""},
        {"!tag", "\"!tag\""},
        {"|", "\"|\""},
        {"'quoted'", "\"'quoted'\""},
        {"\"dq\" \\ end", "\"\\\"dq\\\" \\\\ end\""},
        {"two\nlines", "\"two\\nlines\""},
        {"tab\there", "\"tab\\there\""},
        {std::string("nul\0", 4), "\"nul\\x00\""},
        {"bell\x07", "\"bell\\x07\""},
        {"sep\xe2\x80\xa8"
         "x",
         "\"sep\\Lx\""},
        {"-", "\"-\""},
        {"? q", "\"? q\""},
        {"c1\xc2\x9f", "\"c1\\x9f\""},
        {"bom\xef\xbb\xbf", "\"bom\\ufeff\""},
        {"ünï: x", "\"ünï: x\""},
    };
    for (const auto& c : cases) EXPECT_EQ(yaml_scalar(c.text), c.expected) << c.text;
}

TEST(RenderInitFiles, DefaultsAndGivenValues) {
    // std::nullopt selects the defaults, whereas an empty string is kept and written as an empty
    // value after "name: ".
    auto defaults = render_init_files(std::nullopt, std::nullopt);
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->config.starts_with(
        "name: my-api-project\nbase_url: https://api.example.com\ntimeout: 30\n"));

    auto given = render_init_files("shop", "http://127.0.0.1:9000");
    ASSERT_TRUE(given);
    EXPECT_TRUE(given->config.starts_with("name: shop\nbase_url: http://127.0.0.1:9000\ntimeout: 30\n"));

    auto empty = render_init_files("", std::nullopt);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->config.starts_with("name: \nbase_url: https://api.example.com\n"));

    // Awkward values go through yaml_scalar, so they appear double-quoted.
    auto awkward = render_init_files("a: b", "#x");
    ASSERT_TRUE(awkward);
    EXPECT_TRUE(awkward->config.starts_with("name: \"a: b\"\nbase_url: \"#x\"\n"));

    // The other three files never depend on the options.
    EXPECT_EQ(given->auth, defaults->auth);
    EXPECT_EQ(given->example, defaults->example);
    EXPECT_EQ(given->env_example, defaults->env_example);
}

}  // namespace
}  // namespace vexmoor::app

namespace vexmoor::app {
namespace {

TEST(RenderInitFiles, EveryNameAndUrlLoadsBackExactly) {
    // Texts that must be quoted sit beside numbers, booleans and ~ that must stay text; each is
    // used as both the name and the URL.
    const std::vector<std::string> texts = {"my-api-project",
                                            "a: b",
                                            "#x",
                                            "shop #1",
                                            "",
                                            " padded ",
                                            "ends:",
                                            "- item",
                                            "-",
                                            "? q",
                                            "[1, 2]",
                                            "{a: 1}",
                                            "*alias",
                                            "&anchor",
                                            "!tag",
                                            "|",
                                            ">",
                                            "'quoted'",
                                            "\"dq\" \\ end",
                                            "two\nlines",
                                            "tab\there",
                                            "cr\r\n",
                                            "bell\x07",
                                            "sep\xe2\x80\xa8x",
                                            "nel\xc2\x85",
                                            "c1\xc2\x9f",
                                            "bom\xef\xbb\xbf",
                                            "30",
                                            "true",
                                            "~",
                                            "0x1F",
                                            "ünïcödé",
                                            "emoji 🚀",
                                            "%percent",
                                            "@at",
                                            "`tick",
                                            "http://127.0.0.1:8080/v1?x=1#top"};
    for (const auto& text : texts) {
        auto files = render_init_files(text, text);
        ASSERT_TRUE(files) << text;
        auto loaded = config::parse_project_config(files->config);
        ASSERT_TRUE(loaded) << text << "\n" << files->config << "\n" << loaded.error().message();
        // Exact equality here, with timeout 30 and no variables, shows the quoting neither loses
        // nor adds characters and leaves the rest of the template intact.
        EXPECT_EQ(loaded->name, text);
        EXPECT_EQ(loaded->base_url, text);
        EXPECT_EQ(loaded->timeout, 30u);
        EXPECT_TRUE(loaded->variables.empty());
    }
}

}  // namespace
}  // namespace vexmoor::app
