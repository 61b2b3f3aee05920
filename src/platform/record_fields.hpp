#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

// A record read from a document (a project file in YAML, one of the
// updater's files in JSON) is a table of its fields: each field's key,
// whether a document must give it, and how its value is stored. Fields are
// found by key wherever they stand in the document, so the table's order
// counts only where a layer reads a positional form of the record. The node
// types stay in their layers: `Source...` is what a layer hands each field's
// reader (the node, and the reader it reads nodes with).
namespace vexmoor::platform {

enum class Presence { Required, Optional };

template <typename Record, typename... Source>
struct RecordField {
    std::string_view key;
    Presence presence;
    Result<void> (*read)(Record& record, Source... source);
};

template <typename Pointer>
struct MemberPointer;

template <typename Type, typename Class>
struct MemberPointer<Type Class::*> {
    using Record = Class;
};

// The field reader that stores in `Member` what `Read` makes of the source:
// `read_member<&ProjectConfig::name, &yaml::Reader::text>`.
template <auto Member, auto Read, typename... Source>
Result<void> read_member(typename MemberPointer<decltype(Member)>::Record& record, Source... source) {
    record.*Member = TRY(std::invoke(Read, source...));
    return {};
}

std::string duplicate_field_message(std::string_view key);
std::string missing_field_message(std::string_view key);

// Which fields of a table a document has given so far.
template <typename Field>
class GivenFields {
public:
    explicit GivenFields(std::span<const Field> fields) : fields_(fields), given_(fields.size(), false) {}

    // The field named `key`, from now on given; null for a key the record
    // does not have, which a document may carry. A key given before is the
    // "duplicate field" message.
    error::expected<const Field*, std::string> give(std::string_view key) {
        for (std::size_t field = 0; field < fields_.size(); ++field) {
            if (fields_[field].key != key) continue;
            if (given_[field]) return error::unexpected(duplicate_field_message(key));
            given_[field] = true;
            return &fields_[field];
        }
        return nullptr;
    }

    // The "missing field" message of the first required field, in the
    // table's order, that was not given.
    std::optional<std::string> missing() const {
        for (std::size_t field = 0; field < fields_.size(); ++field)
            if (fields_[field].presence == Presence::Required && !given_[field])
                return missing_field_message(fields_[field].key);
        return std::nullopt;
    }

private:
    std::span<const Field> fields_;
    std::vector<bool> given_;
};

template <typename Field, std::size_t N>
GivenFields(const Field (&)[N]) -> GivenFields<Field>;

}  // namespace vexmoor::platform
