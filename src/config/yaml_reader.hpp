#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/yaml_document.hpp"
#include "error/error.hpp"
#include "platform/record_fields.hpp"

namespace vexmoor::config::yaml {

// Where a node was reached from the root: a chain of frames living on the
// reading functions' stacks, joined into text only when an error needs it.
struct Path {
    const Path* parent = nullptr;
    std::string_view key;   // the entry's key, or empty for a list item
    std::size_t index = 0;  // a list item's position
    bool is_item = false;
    std::size_t depth = 0;

    static Path root() { return Path{}; }
    Path child(std::string_view entry_key) const { return Path{this, entry_key, 0, false, depth + 1}; }
    Path item(std::size_t position) const { return Path{this, {}, position, true, depth + 1}; }
    // "validate.body[1].operator"; empty for the root.
    std::string text() const;
};

// A node together with the way it was reached.
struct Value {
    NodeId id;
    const Path* path;
};

class Reader;

// A field of a record and how its value is read: `read_member` with one of
// the reader's typed readings, or a record's or a list's own reader.
template <typename Record>
using RecordField = platform::RecordField<Record, Reader&, Value>;

// A word of an enumeration's YAML form and the case it reads as.
template <typename Case>
struct NamedCase {
    std::string_view word;
    Case value;
};

// Typed reading of one document's nodes into records. Every error carries
// the location path, the message and the node's position. Each node visited
// costs from a budget the size of the document, so aliases that name large
// nodes many times cannot blow a reading up.
class Reader {
public:
    explicit Reader(const Document& document);

    const Document& document() const { return document_; }
    const Node& node(Value value) const { return document_.node(value.id); }
    Value root() const { return Value{document_.root(), &root_path_}; }

    // Charges the visit of a node and refuses one nested too deeply.
    Result<void> visit(Value value);

    // "path: message at line L column C", each part only where it says something.
    VexMoorError error_at(const Path& path, const Node& at, std::string_view message) const;
    VexMoorError error_at(Value value, std::string_view message) const;
    // "invalid type: FOUND, expected EXPECTED" about the node.
    VexMoorError invalid_type(Value value, std::string_view expected) const;

    // An empty value or a plain null word: what optional kinds read as absent.
    bool is_absent(Value value) const;

    Result<std::string> text(Value value);
    Result<std::uint64_t> u64(Value value);
    Result<std::uint16_t> u16(Value value);
    Result<std::map<std::string, std::string>> text_map(Value value);
    // The optional kinds: absent for an empty value or a plain null word.
    Result<std::optional<std::string>> optional_text(Value value);
    Result<std::optional<std::uint64_t>> optional_u64(Value value);
    Result<std::optional<std::uint16_t>> optional_u16(Value value);
    // The case whose word is the node's text, or the unknown-variant error
    // listing the words in the table's order.
    template <typename Case, std::size_t N>
    Result<Case> variant(Value value, const NamedCase<Case> (&cases)[N]) {
        std::array<std::string_view, N> words;
        for (std::size_t i = 0; i < N; ++i) words[i] = cases[i].word;
        return cases[TRY(variant_position(value, words))].value;
    }
    // Calls `read_item` for each item of a sequence; an empty value has none.
    Result<void> sequence(Value value, const std::function<Result<void>(Value)>& read_item);
    // Reads a mapping as the record `record_name` by its table of fields:
    // unknown keys are skipped, repeated ones refused, and required fields
    // are checked in the table's order at the end.
    template <typename Record, std::size_t N>
    Result<Record> record(Value value, std::string_view record_name, const RecordField<Record> (&fields)[N]) {
        const auto entries = TRY(record_entries(value, record_name));
        platform::GivenFields given(fields);
        Record record{};
        for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
            const std::string_view key = TRY(record_key(Value{entries[i], value.path}));
            const auto field = given.give(key);
            if (!field) return error::fail(error_at(value, field.error()));
            if (*field == nullptr) continue;
            const Path field_path = value.path->child(key);
            TRY((*field)->read(record, *this, Value{entries[i + 1], &field_path}));
        }
        if (const auto missing = given.missing()) return error::fail(error_at(value, *missing));
        return record;
    }

private:
    Result<std::size_t> variant_position(Value value, std::span<const std::string_view> names);
    // The keys and values, one after the other, of a mapping read as the
    // record `record_name`; none for an empty value.
    Result<std::span<const NodeId>> record_entries(Value value, std::string_view record_name);
    // The text of a record's key, which must be a scalar.
    Result<std::string_view> record_key(Value key);
    Result<std::uint64_t> unsigned_integer(Value value, std::uint64_t max, std::string_view expected);

    const Document& document_;
    Path root_path_;
    std::size_t budget_;
};

// The field reader of an enumeration with the words `Cases`.
template <const auto& Cases>
auto one_of(Reader& reader, Value value) {
    return reader.variant(value, Cases);
}

// Parses `text` as one document and reads its root with `read_root`
// (Reader&, Value) -> Result<T>. Running out of memory on a huge text is an
// error of the reading, not a crash.
template <typename T, typename ReadRoot>
Result<T> read_document(std::string_view text, ReadRoot read_root) {
    try {
        const Document document = TRY(parse_document(text));
        Reader reader(document);
        return read_root(reader, reader.root());
    } catch (const std::bad_alloc&) {
        return error::fail(VexMoorError::yaml("memory allocation failed"));
    }
}

}  // namespace vexmoor::config::yaml
