#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "platform/record_fields.hpp"

// The updater's files and the release manifest are records whose reading must
// notice what a general JSON library hides: a key given twice, where reading
// stopped, and the array form of a record. This reader keeps all of that.
namespace vexmoor::updater::json {

// Line (from 1) and column (bytes read on that line) just after a token.
struct Position {
    std::size_t line = 1;
    std::size_t column = 0;
};

enum class NodeKind { Null, Boolean, Number, String, Array, Object };

struct Node {
    NodeKind kind = NodeKind::Null;
    bool boolean = false;
    std::string text;                // a string's value, or a number as written
    std::vector<Node> items;         // array elements, or the values of an object's members
    std::vector<std::string> keys;   // an object's member names, beside `items`
    std::vector<Position> key_ends;  // where each member name ended
    Position end;                    // where the value ended
};

// Deepest nesting of arrays and objects that a document may have.
inline constexpr std::size_t max_depth = 128;

// Exactly one JSON value, then only blanks, tabs, carriage returns and line
// feeds. Failures are the Json case: "<what> at line L column C".
Result<Node> parse_document(std::string_view text);

// The Json case with the position appended.
VexMoorError error_at(std::string_view message, Position position);

Result<std::string> read_string(const Node& node);
Result<bool> read_bool(const Node& node);
Result<std::uint32_t> read_u32(const Node& node);
// Null is no value.
Result<std::optional<std::string>> read_optional_string(const Node& node);

// A field of a record and how its value is read: `read_member` with one of
// the readings above, or a nested record's own reader.
template <typename Record>
using RecordField = platform::RecordField<Record, const Node&>;

// Whether `node` can hold the record `name` ("struct X") of `field_count`
// fields: an object, or an array of exactly that many values. Any other
// value is an invalid type naming the record.
Result<void> check_record_form(const Node& node, std::string_view name, std::size_t field_count);

// Reads an object (members in document order; unknown keys skipped, a second
// one of a name is "duplicate field `k`", a missing required one "missing
// field `k`", the first in the table's order) or an array holding the values
// in the table's order.
template <typename Record, std::size_t N>
Result<Record> read_record(const Node& node, std::string_view name, const RecordField<Record> (&fields)[N]) {
    TRY(check_record_form(node, name, N));
    Record record{};
    if (node.kind == NodeKind::Array) {
        for (std::size_t field = 0; field < N; ++field) TRY(fields[field].read(record, node.items[field]));
        return record;
    }
    platform::GivenFields given(fields);
    for (std::size_t member = 0; member < node.keys.size(); ++member) {
        const auto field = given.give(node.keys[member]);
        if (!field) return error::fail(error_at(field.error(), node.key_ends[member]));
        if (*field != nullptr) TRY((*field)->read(record, node.items[member]));
    }
    if (const auto missing = given.missing()) return error::fail(error_at(*missing, node.end));
    return record;
}

}  // namespace vexmoor::updater::json
