#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace vexmoor::config::yaml {

enum class NodeKind : std::uint8_t { Scalar, Sequence, Mapping };

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// A position in the text, 0-based as the YAML library counts (columns in
// characters, not bytes).
struct Mark {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// " at line L column C", 1-based; empty at the very start of the text, where
// naming the position adds nothing.
std::string position_suffix(Mark mark);

using NodeId = std::uint32_t;

// Kept small: a large document has millions of nodes.
struct Node {
    NodeKind kind = NodeKind::Scalar;
    ScalarStyle style = ScalarStyle::Plain;  // scalars only
    std::uint16_t tag = 0;                   // 0: no explicit tag
    Mark mark;
    // A scalar's content in the document's text pool; a collection's children
    // in its child list (a mapping's as key, value, key, value, ...).
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Texts beyond this are refused, so that every position and offset fits in
// a node.
inline constexpr std::size_t max_text_size = std::size_t{1} << 31;

// Collections nested deeper than this are refused while parsing, and walks
// through aliases stop at the same depth, so nothing built from a document
// (JSON values included) can nest deeper.
inline constexpr std::size_t max_nesting_depth = 128;

inline constexpr std::string_view recursion_limit_message = "recursion limit exceeded";

// One parsed YAML document. An alias is not a node of its own: its parent
// refers to the node it names, so repeated aliases share rather than copy.
class Document {
public:
    NodeId root() const { return root_; }
    const Node& node(NodeId id) const { return nodes_[id]; }
    std::string_view content(const Node& node) const {
        return std::string_view(text_).substr(node.offset, node.length);
    }
    // The explicit tag, fully resolved ("tag:yaml.org,2002:str"), or empty.
    std::string_view tag(const Node& node) const;
    std::span<const NodeId> children(const Node& node) const {
        return std::span<const NodeId>(children_).subspan(node.offset, node.length);
    }
    std::size_t node_count() const { return nodes_.size(); }
    std::size_t content_bytes() const { return text_.size(); }

private:
    friend class DocumentBuilder;

    std::vector<Node> nodes_;
    std::vector<NodeId> children_;
    std::string text_;
    std::vector<std::string> tags_;
    NodeId root_ = 0;
};

// Parses a text holding exactly one YAML document. Errors are the reader's
// own texts: the YAML library's syntax messages with their positions, "EOF
// while parsing a value" without a document, and a refusal of a second one.
Result<Document> parse_document(std::string_view text);

}  // namespace vexmoor::config::yaml
