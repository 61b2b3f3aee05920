#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/yaml_document.hpp"

namespace vexmoor::config::yaml {

// What a scalar means under the YAML 1.2 core schema. Quoted and block
// scalars, and scalars tagged as strings, are always strings.
struct ResolvedScalar {
    enum class Kind {
        Null,
        Boolean,
        Unsigned,     // fits in 64 bits, not negative
        Signed,       // fits in 64 bits, negative
        WideInteger,  // needs 65 to 128 bits
        Float,
        String,
    };
    Kind kind = Kind::String;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
    std::string wide_decimal;  // decimal text of a wide integer
};

ResolvedScalar resolve_scalar(const Document& document, const Node& node);

// A plain scalar that is empty or one of the null words.
bool is_null_scalar(const Document& document, const Node& node);
// A plain scalar with nothing in it: a key with nothing after it.
bool is_empty_scalar(const Document& document, const Node& node);

// How error messages describe a node: "string \"30\"", "integer `5`",
// "floating point `1.5`", "boolean `true`", "unit value", "sequence", "map".
std::string describe_node(const Document& document, const Node& node);

}  // namespace vexmoor::config::yaml
