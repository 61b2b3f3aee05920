/*
 * Parses a small YAML text and checks that each node keeps its scalar style, its resolved tag and
 * its zero-based line and column. It also checks that an alias resolves to the very node its
 * anchor named. position_suffix then turns such a mark into the one-based text added to messages.
 */
#include "config/yaml_document.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vexmoor::config::yaml {
namespace {

TEST(YamlDocumentTest, NodesKeepStyleTagAndPosition) {
    const auto document = parse_document(
        "plain: p\n"
        "single: 's'\n"
        "double: \"d\"\n"
        "literal: |\n"
        "  l\n"
        "folded: >\n"
        "  f\n"
        "tagged: !!str 5\n"
        "list: &shared [1]\n"
        "again: *shared\n");
    ASSERT_TRUE(document) << document.error().message();
    const Node& root = document->node(document->root());
    ASSERT_EQ(root.kind, NodeKind::Mapping);
    const auto entries = document->children(root);
    // Eight keys, each followed by its value, so the root lists sixteen children and value(i)
    // reads the odd slot 2i+1.
    ASSERT_EQ(entries.size(), 16u);
    const auto value = [&](std::size_t entry) -> const Node& {
        return document->node(entries[2 * entry + 1]);
    };

    const ScalarStyle styles[] = {ScalarStyle::Plain, ScalarStyle::SingleQuoted, ScalarStyle::DoubleQuoted,
                                  ScalarStyle::Literal, ScalarStyle::Folded};
    const char* contents[] = {"p", "s", "d", "l\n", "f\n"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(value(i).style, styles[i]) << i;
        EXPECT_EQ(document->content(value(i)), contents[i]) << i;
        EXPECT_EQ(document->tag(value(i)), "") << i;
    }
    EXPECT_EQ(document->tag(value(5)), "tag:yaml.org,2002:str");
    // Line index 7 is the tagged line, and column 8 falls just after "tagged: ", on the !!str tag
    // rather than on the 5.
    EXPECT_EQ(value(5).mark, (Mark{7, 8}));
    EXPECT_EQ(value(6).kind, NodeKind::Sequence);
    EXPECT_EQ(value(6).mark, (Mark{8, 6}));
    // The alias is the named node itself, not a copy of it.
    EXPECT_EQ(entries[15], entries[13]);
}

TEST(YamlDocumentTest, PositionSuffixIsOneBasedAndLeftOutAtTheStart) {
    // A zero mark yields no suffix at all, so a message about the very start carries no position.
    EXPECT_EQ(position_suffix(Mark{0, 0}), "");
    EXPECT_EQ(position_suffix(Mark{0, 6}), " at line 1 column 7");
    EXPECT_EQ(position_suffix(Mark{2, 0}), " at line 3 column 1");
}

}  // namespace
}  // namespace vexmoor::config::yaml
