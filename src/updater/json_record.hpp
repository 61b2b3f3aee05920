#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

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

enum class Presence { Required, Optional };

struct Field {
    std::string_view key;
    Presence presence;
};

// A record with named fields: `name` as errors call it ("struct X"), the
// fields in key order.
struct RecordShape {
    std::string_view name;
    std::vector<Field> fields;
};

// Called once per field found, with its index in the shape.
using FieldReader = std::function<Result<void>(std::size_t field, const Node& value)>;

// Walks an object (members in document order; unknown keys skipped, a second
// one of a name is "duplicate field `k`", a missing required one "missing
// field `k`", the first in key order) or an array holding the values in key
// order. Any other value is an invalid type naming the record.
Result<void> read_record(const Node& node, const RecordShape& shape, const FieldReader& read_field);

}  // namespace vexmoor::updater::json
