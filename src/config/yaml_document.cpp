/*
 * Parses YAML text with libyaml into a flat Document: one node array, one buffer for all scalar
 * text, one array of child ids and a tag table. parse_document pulls events from Parser one at a
 * time, each wrapped in an Event that frees it. It feeds them to DocumentBuilder, which appends
 * nodes and wires up children as collections close. Library failures, limits and unknown anchors
 * become Yaml errors with a position where one is known, and a stream with no document or several
 * is refused.
 */
#include "config/yaml_document.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <yaml.h>

namespace vexmoor::config::yaml {

std::string position_suffix(Mark mark) {
    if (mark.line == 0 && mark.column == 0) return {};
    return fmt::format(" at line {} column {}", mark.line + 1, mark.column + 1);
}

std::string_view Document::tag(const Node& node) const {
    // Tag ids are one-based so that 0 can mean no tag; id 3 reads tags_[2].
    if (node.tag == 0) return {};
    return tags_[node.tag - 1];
}

namespace {

// Nothing honours more than a handful of tags; the limit keeps lookups cheap.
constexpr std::size_t max_distinct_tags = 256;

constexpr std::string_view no_document_message = "EOF while parsing a value";
constexpr std::string_view several_documents_message =
    "deserializing from YAML containing more than one document is not supported";

// Narrows the library's size_t line and column to 32 bits.
Mark mark_of(const yaml_mark_t& mark) {
    return Mark{static_cast<std::uint32_t>(mark.line), static_cast<std::uint32_t>(mark.column)};
}

class Parser {
public:
    explicit Parser(std::string_view text) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
        yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    }
    ~Parser() { yaml_parser_delete(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }

    // The library's own wording: the problem with its position, then the
    // context it was in, with the context's position where that adds one.
    std::string error_text() const {
        if (parser_.error == YAML_MEMORY_ERROR) return "memory allocation failed";
        std::string text = parser_.problem != nullptr ? parser_.problem : "unknown YAML error";
        // Reader errors give a byte offset instead of a mark.
        if (parser_.error == YAML_READER_ERROR) {
            if (parser_.problem_offset != 0) text += fmt::format(" at position {}", parser_.problem_offset);
            return text;
        }
        const Mark problem = mark_of(parser_.problem_mark);
        text += position_suffix(problem);
        if (parser_.context != nullptr) {
            text += ", ";
            text += parser_.context;
            const Mark context = mark_of(parser_.context_mark);
            // The context's position is added only when it differs from the problem's, so one
            // place is not named twice.
            if (context != problem) text += position_suffix(context);
        }
        return text;
    }

private:
    yaml_parser_t parser_;
};

class Event {
public:
    Event() = default;
    // Frees what the library stored in the event when the loop iteration that owns it ends, early
    // returns included.
    ~Event() { yaml_event_delete(&event_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    yaml_event_t& raw() { return event_; }
    const yaml_event_t& get() const { return event_; }
    const yaml_event_t* operator->() const { return &event_; }

private:
    yaml_event_t event_{};
};

ScalarStyle style_of(yaml_scalar_style_t style) {
    switch (style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE:
            return ScalarStyle::SingleQuoted;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
            return ScalarStyle::DoubleQuoted;
        case YAML_LITERAL_SCALAR_STYLE:
            return ScalarStyle::Literal;
        case YAML_FOLDED_SCALAR_STYLE:
            return ScalarStyle::Folded;
        // Any other style, such as the library's unspecified one, counts as plain.
        default:
            return ScalarStyle::Plain;
    }
}

std::string_view text_of(const yaml_char_t* text) {
    // A missing anchor or tag arrives as a null pointer and is treated as empty.
    return text == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(text));
}

}  // namespace

// Turns the event stream of one document into nodes. Children of open
// collections wait on one shared stack and move into the child list when
// their collection ends, so building stays linear in the size of the text.
class DocumentBuilder {
public:
    // Reserving from the text's size spares a large document the copies of
    // repeated growth; the estimate is generous for ordinary YAML, and capped
    // so that a huge text does not reserve more than it is likely to use.
    explicit DocumentBuilder(std::size_t text_size) {
        constexpr std::size_t max_reserved_nodes = std::size_t{1} << 24;
        const std::size_t expected_nodes = std::min(text_size / 4, max_reserved_nodes);
        document_.text_.reserve(text_size);
        document_.nodes_.reserve(expected_nodes);
        document_.children_.reserve(expected_nodes);
    }

    Result<void> scalar(const yaml_event_t& event) {
        const auto& data = event.data.scalar;
        Node node;
        node.kind = NodeKind::Scalar;
        node.style = style_of(data.style);
        node.mark = mark_of(event.start_mark);
        node.tag = TRY(intern_tag(text_of(data.tag), node.mark));
        // The scalar's bytes go to the end of the shared text buffer and the node keeps their
        // offset and length. After scalars "ab" and "xyz", the second has offset 2 and length 3.
        node.offset = static_cast<std::uint32_t>(document_.text_.size());
        node.length = static_cast<std::uint32_t>(data.length);
        document_.text_.append(reinterpret_cast<const char*>(data.value), data.length);
        const NodeId id = TRY(add_node(node));
        // A scalar is complete at once, so its anchor is registered before it is attached.
        remember_anchor(text_of(data.anchor), id);
        attach(id);
        return {};
    }

    Result<void> open(const yaml_event_t& event, NodeKind kind, const yaml_char_t* anchor,
                      const yaml_char_t* tag) {
        const Mark mark = mark_of(event.start_mark);
        // Depth is the count of collections still open, checked before this one is added.
        if (open_.size() >= max_nesting_depth)
            return error::fail(
                VexMoorError::yaml(std::string(recursion_limit_message) + position_suffix(mark)));
        Node node;
        node.kind = kind;
        node.tag = TRY(intern_tag(text_of(tag), mark));
        node.mark = mark;
        const NodeId id = TRY(add_node(node));
        // first_pending records where this collection's children will begin on the shared stack.
        open_.push_back(Open{id, pending_.size(), std::string(text_of(anchor))});
        return {};
    }

    void close() {
        Open done = std::move(open_.back());
        open_.pop_back();
        Node& node = document_.nodes_[done.id];
        // Suppose a mapping with two key/value pairs was opened when pending_ held 5 ids. Its 4
        // ids from index 5 on are copied to the end of children_, offset marks where they start
        // there, length is 4, and pending_ shrinks back to 5.
        node.offset = static_cast<std::uint32_t>(document_.children_.size());
        node.length = static_cast<std::uint32_t>(pending_.size() - done.first_pending);
        document_.children_.insert(document_.children_.end(),
                                   pending_.begin() + static_cast<std::ptrdiff_t>(done.first_pending),
                                   pending_.end());
        pending_.resize(done.first_pending);
        remember_anchor(done.anchor, done.id);
        attach(done.id);
    }

    Result<void> alias(const yaml_event_t& event) {
        // Anchors are registered when their node is complete, so an alias
        // inside the node it names is unknown here: no cycles can form.
        const auto found = anchors_.find(std::string(text_of(event.data.alias.anchor)));
        if (found == anchors_.end())
            return error::fail(
                VexMoorError::yaml("unknown anchor" + position_suffix(mark_of(event.start_mark))));
        // The anchored node's id is attached again, so one node can be a child of several
        // collections without being copied.
        attach(found->second);
        return {};
    }

    Document take() { return std::move(document_); }

private:
    struct Open {
        NodeId id;
        std::size_t first_pending;
        std::string anchor;
    };

    Result<NodeId> add_node(const Node& node) {
        // Ids are a node's index in nodes_, so the count is capped at the largest NodeId.
        if (document_.nodes_.size() >= std::numeric_limits<NodeId>::max())
            return error::fail(VexMoorError::yaml("document has too many nodes"));
        document_.nodes_.push_back(node);
        return static_cast<NodeId>(document_.nodes_.size() - 1);
    }

    void attach(NodeId id) {
        if (open_.empty()) {
            // With no collection open the node is top-level and becomes the root.
            document_.root_ = id;
        } else {
            pending_.push_back(id);
        }
    }

    void remember_anchor(std::string_view anchor, NodeId id) {
        // An anchor name defined again points later aliases at the newer node.
        if (!anchor.empty()) anchors_.insert_or_assign(std::string(anchor), id);
    }

    // Each distinct tag is stored once. A repeated tag gets the id of its first appearance, and a
    // new one gets the next id, starting at 1 as Document::tag expects.
    Result<std::uint16_t> intern_tag(std::string_view tag, Mark mark) {
        if (tag.empty()) return std::uint16_t{0};
        auto& tags = document_.tags_;
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (tags[i] == tag) return static_cast<std::uint16_t>(i + 1);
        if (tags.size() >= max_distinct_tags)
            return error::fail(VexMoorError::yaml("too many distinct tags" + position_suffix(mark)));
        tags.emplace_back(tag);
        return static_cast<std::uint16_t>(tags.size());
    }

    Document document_;
    std::vector<Open> open_;
    std::vector<NodeId> pending_;
    std::unordered_map<std::string, NodeId> anchors_;
};

Result<Document> parse_document(std::string_view text) {
    // The input is always read as UTF-8, where a leading byte-order mark
    // carries no meaning.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    // The size limit applies after the mark is removed, to the text the parser will see.
    if (text.size() > max_text_size) return error::fail(VexMoorError::yaml("YAML text too large"));
    Parser parser(text);
    DocumentBuilder builder(text.size());
    bool seen_document = false;
    for (;;) {
        Event event;
        // A fresh Event each pass is freed at its end, after the builder has copied the text,
        // anchor and tag it needs.
        if (!parser.next(event.raw())) return error::fail(VexMoorError::yaml(parser.error_text()));
        switch (event->type) {
            case YAML_STREAM_END_EVENT:
                // An empty stream ends without any document start and is refused.
                if (!seen_document) return error::fail(VexMoorError::yaml(std::string(no_document_message)));
                return builder.take();
            case YAML_DOCUMENT_START_EVENT:
                // A second document start means more than one document, refused at that point.
                if (seen_document)
                    return error::fail(VexMoorError::yaml(std::string(several_documents_message)));
                seen_document = true;
                break;
            case YAML_SCALAR_EVENT:
                TRY(builder.scalar(event.get()));
                break;
            case YAML_SEQUENCE_START_EVENT:
                TRY(builder.open(event.get(), NodeKind::Sequence, event->data.sequence_start.anchor,
                                 event->data.sequence_start.tag));
                break;
            case YAML_MAPPING_START_EVENT:
                TRY(builder.open(event.get(), NodeKind::Mapping, event->data.mapping_start.anchor,
                                 event->data.mapping_start.tag));
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                builder.close();
                break;
            case YAML_ALIAS_EVENT:
                TRY(builder.alias(event.get()));
                break;
            // Stream start and document end carry nothing to store.
            default:
                break;
        }
    }
}

}  // namespace vexmoor::config::yaml
