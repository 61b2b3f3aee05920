/*
 * Converts a YAML node tree into a platform::Json value. optional_json first checks whether the
 * value is absent; otherwise to_json recurses over the tree. Every node is charged through
 * reader.visit before it is converted. Sequences and mappings build child Path frames on the stack
 * so that errors name where they happened. Scalars go through resolve_scalar to choose a JSON
 * type. Mapping keys must be scalars, and their text becomes the member name.
 */
#include "config/yaml_json.hpp"

#include <cmath>

#include "config/yaml_scalar.hpp"

namespace vexmoor::config::yaml {

namespace {

// Anything that is not a plain, untagged scalar resolves to String and falls through to the raw
// node text returned after the switch.
Result<platform::Json> scalar_json(Reader& reader, Value value) {
    const ResolvedScalar resolved = resolve_scalar(reader.document(), reader.node(value));
    using Kind = ResolvedScalar::Kind;
    switch (resolved.kind) {
        case Kind::Null:
            return platform::Json(nullptr);
        case Kind::Boolean:
            return platform::Json(resolved.boolean);
        case Kind::Unsigned:
            return platform::Json(resolved.unsigned_value);
        case Kind::Signed:
            return platform::Json(resolved.signed_value);
        case Kind::WideInteger:
            // Integers outside both 64-bit ranges are refused here rather than rounded to a
            // double.
            return error::fail(reader.error_at(value, "JSON number out of range"));
        case Kind::Float:
            // NaN and the infinities have no JSON form, so they become null.
            if (!std::isfinite(resolved.float_value)) return platform::Json(nullptr);
            return platform::Json(resolved.float_value);
        case Kind::String:
            break;
    }
    return platform::Json(std::string(reader.document().content(reader.node(value))));
}

Result<platform::Json> to_json(Reader& reader, Value value) {
    TRY(reader.visit(value));
    const Document& document = reader.document();
    const Node& at = reader.node(value);
    switch (at.kind) {
        case NodeKind::Scalar:
            return scalar_json(reader, value);
        case NodeKind::Sequence: {
            platform::Json array = platform::Json::array();
            const auto items = document.children(at);
            for (std::size_t i = 0; i < items.size(); ++i) {
                const Path item_path = value.path->item(i);
                array.push_back(TRY(to_json(reader, Value{items[i], &item_path})));
            }
            return array;
        }
        case NodeKind::Mapping: {
            platform::Json object = platform::Json::object();
            const auto children = document.children(at);
            // Children alternate key, value; the i + 1 bound stops at the last full pair. A
            // repeated key overwrites the earlier member, because object[] assigns.
            for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
                const Value key{children[i], value.path};
                // The key is charged separately so that its text counts against the budget too. It
                // carries the mapping's own path, since the key is not an entry of its own.
                TRY(reader.visit(key));
                const Node& key_node = reader.node(key);
                if (key_node.kind != NodeKind::Scalar)
                    return error::fail(reader.invalid_type(key, "a string key"));
                const std::string_view name = document.content(key_node);
                const Path member_path = value.path->child(name);
                object[std::string(name)] = TRY(to_json(reader, Value{children[i + 1], &member_path}));
            }
            return object;
        }
    }
    return platform::Json(nullptr);
}

}  // namespace

Result<std::optional<platform::Json>> optional_json(Reader& reader, Value value) {
    // An absent value is still visited, so its cost and depth check apply as for any other node.
    if (reader.is_absent(value)) {
        TRY(reader.visit(value));
        return std::optional<platform::Json>{};
    }
    return std::optional<platform::Json>(TRY(to_json(reader, value)));
}

}  // namespace vexmoor::config::yaml
