/*
 * Implements the Reader's typed readings over a parsed Document. Each reading first calls visit,
 * which checks the path's depth and charges the node against a budget fixed at construction. An
 * alias makes its parent refer to an existing node, so every re-read of a shared node is charged
 * again, and repeated aliases drain the budget. Errors are built by error_at from the Path chain's
 * text, the message and the node's position suffix. An empty plain scalar reads as an empty map,
 * sequence or record, and a plain null word reads as an absent optional.
 */
#include "config/yaml_reader.hpp"

#include <limits>
#include <vector>

#include <fmt/format.h>

#include "config/yaml_scalar.hpp"

namespace vexmoor::config::yaml {

namespace {

// Room for ordinary reuse of anchors on top of visiting every node once.
constexpr std::size_t alias_allowance = std::size_t{1} << 20;

// Two names give "`a` or `b`"; any other count gives "one of `a`, `b`, `c`". For example, text "x"
// with names a, b, c gives "unknown variant `x`, expected one of `a`, `b`, `c`".
std::string unknown_variant_message(std::string_view text, std::span<const std::string_view> names) {
    std::string expected;
    if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        expected = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) expected += ", ";
            expected += fmt::format("`{}`", names[i]);
        }
    }
    return fmt::format("unknown variant `{}`, expected {}", text, expected);
}

}  // namespace

std::string Path::text() const {
    std::vector<const Path*> frames;
    // Collects the frames leaf-first, stopping before the root, which is the only frame without a
    // parent. The loop below then joins them root-first.
    for (const Path* frame = this; frame->parent != nullptr; frame = frame->parent) frames.push_back(frame);
    std::string out;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        const Path& frame = **it;
        // Items print as "[i]" with no dot, and keys are joined by dots except at the start. The
        // frames validate, body, item 1, operator give "validate.body[1].operator".
        if (frame.is_item) {
            out += fmt::format("[{}]", frame.index);
        } else {
            if (!out.empty()) out += '.';
            out += frame.key;
        }
    }
    return out;
}

// The budget allows one visit per node plus each scalar byte read once, with alias_allowance on
// top for ordinary anchor reuse.
Reader::Reader(const Document& document)
    : document_(document),
      root_path_(Path::root()),
      budget_(document.node_count() + document.content_bytes() + alias_allowance) {}

Result<void> Reader::visit(Value value) {
    // Depth counts frames from the root along the walk, not along the document. Reaching a node
    // through aliases therefore still deepens the path, and the walk stops at max_nesting_depth.
    if (value.path->depth > max_nesting_depth) return error::fail(error_at(value, recursion_limit_message));
    const Node& visited = node(value);
    // A scalar costs its content length, so the cost grows with the text produced. A 1000-byte
    // scalar aliased 10 times costs 10 × 1001 = 10010.
    const std::size_t cost = 1 + (visited.kind == NodeKind::Scalar ? visited.length : 0);
    // The cost is checked before subtracting, so budget_ never wraps below zero.
    if (cost > budget_) return error::fail(error_at(value, "alias expansion limit exceeded"));
    budget_ -= cost;
    return {};
}

VexMoorError Reader::error_at(const Path& path, const Node& at, std::string_view message) const {
    std::string text = path.text();
    // The root's path text is empty, so an error there has no "path: " prefix.
    if (!text.empty()) text += ": ";
    text += message;
    text += position_suffix(at.mark);
    return VexMoorError::yaml(std::move(text));
}

VexMoorError Reader::error_at(Value value, std::string_view message) const {
    return error_at(*value.path, node(value), message);
}

VexMoorError Reader::invalid_type(Value value, std::string_view expected) const {
    return error_at(
        value, fmt::format("invalid type: {}, expected {}", describe_node(document_, node(value)), expected));
}

bool Reader::is_absent(Value value) const { return is_null_scalar(document_, node(value)); }

Result<std::string> Reader::text(Value value) {
    TRY(visit(value));
    const Node& scalar = node(value);
    // Any scalar reads as its text, whatever its resolved kind: a plain 42 reads as "42".
    if (scalar.kind != NodeKind::Scalar) return error::fail(invalid_type(value, "a string"));
    return std::string(document_.content(scalar));
}

Result<std::uint64_t> Reader::unsigned_integer(Value value, std::uint64_t max, std::string_view expected) {
    TRY(visit(value));
    const Node& at = node(value);
    if (at.kind != NodeKind::Scalar) return error::fail(invalid_type(value, expected));
    const ResolvedScalar resolved = resolve_scalar(document_, at);
    using Kind = ResolvedScalar::Kind;
    // A number that is an integer but does not fit gives "invalid value"; a value of another kind
    // gives "invalid type".
    const auto out_of_range = [&] {
        return error::fail(error_at(
            value, fmt::format("invalid value: {}, expected {}", describe_node(document_, at), expected)));
    };
    switch (resolved.kind) {
        case Kind::Unsigned:
            // For u16, the value 70000 exceeds 65535 and gives "invalid value: integer `70000`,
            // expected u16".
            if (resolved.unsigned_value > max) return out_of_range();
            return resolved.unsigned_value;
        // Negative integers and integers wider than 64 bits are out of range rather than of the
        // wrong type.
        case Kind::Signed:
        case Kind::WideInteger:
            return out_of_range();
        // Floats, booleans, nulls and strings are of the wrong type.
        default:
            return error::fail(invalid_type(value, expected));
    }
}

Result<std::uint64_t> Reader::u64(Value value) {
    return unsigned_integer(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<std::uint16_t> Reader::u16(Value value) {
    const std::uint64_t number =
        TRY(unsigned_integer(value, std::numeric_limits<std::uint16_t>::max(), "u16"));
    // The cast cannot truncate, because unsigned_integer has already enforced the u16 maximum.
    return static_cast<std::uint16_t>(number);
}

Result<std::map<std::string, std::string>> Reader::text_map(Value value) {
    TRY(visit(value));
    const Node& at = node(value);
    std::map<std::string, std::string> entries;
    // Only a zero-length plain scalar reads as an empty map. A null word such as "~" is not empty,
    // so it fails the mapping check below.
    if (is_empty_scalar(document_, at)) return entries;
    if (at.kind != NodeKind::Mapping) return error::fail(invalid_type(value, "a map"));
    const auto children = document_.children(at);
    for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
        // A key is read with the map's own path. A later repeated key replaces the earlier entry
        // through insert_or_assign.
        std::string key = TRY(text(Value{children[i], value.path}));
        const Path entry_path = value.path->child(key);
        std::string entry = TRY(text(Value{children[i + 1], &entry_path}));
        entries.insert_or_assign(std::move(key), std::move(entry));
    }
    return entries;
}

Result<std::optional<std::string>> Reader::optional_text(Value value) {
    // Unlike optional_json, the optional readings do not visit an absent node, so it is not
    // charged.
    if (is_absent(value)) return std::optional<std::string>{};
    return std::optional<std::string>(TRY(text(value)));
}

Result<std::optional<std::uint64_t>> Reader::optional_u64(Value value) {
    if (is_absent(value)) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>(TRY(u64(value)));
}

Result<std::optional<std::uint16_t>> Reader::optional_u16(Value value) {
    if (is_absent(value)) return std::optional<std::uint16_t>{};
    return std::optional<std::uint16_t>(TRY(u16(value)));
}

Result<std::size_t> Reader::variant_position(Value value, std::span<const std::string_view> names) {
    TRY(visit(value));
    const Node& at = node(value);
    if (at.kind != NodeKind::Scalar) return error::fail(invalid_type(value, "a YAML tag starting with '!'"));
    const std::string_view content = document_.content(at);
    // The comparison is exact and case-sensitive. The first match in the table wins.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == content) return i;
    return error::fail(error_at(value, unknown_variant_message(content, names)));
}

Result<void> Reader::sequence(Value value, const std::function<Result<void>(Value)>& read_item) {
    TRY(visit(value));
    const Node& at = node(value);
    // An empty value calls read_item zero times.
    if (is_empty_scalar(document_, at)) return {};
    if (at.kind != NodeKind::Sequence) return error::fail(invalid_type(value, "a sequence"));
    const auto items = document_.children(at);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Path item_path = value.path->item(i);
        TRY(read_item(Value{items[i], &item_path}));
    }
    return {};
}

Result<std::span<const NodeId>> Reader::record_entries(Value value, std::string_view record_name) {
    TRY(visit(value));
    const Node& at = node(value);
    // An empty value gives no entries, so record() then only reports missing required fields.
    if (is_empty_scalar(document_, at)) return std::span<const NodeId>{};
    if (at.kind != NodeKind::Mapping)
        return error::fail(invalid_type(value, fmt::format("struct {}", record_name)));
    return document_.children(at);
}

Result<std::string_view> Reader::record_key(Value key) {
    TRY(visit(key));
    const Node& at = node(key);
    if (at.kind != NodeKind::Scalar) return error::fail(invalid_type(key, "field identifier"));
    // The view points into the document's text and stays valid as long as the Document does.
    return document_.content(at);
}

}  // namespace vexmoor::config::yaml
