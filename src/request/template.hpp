#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "platform/json.hpp"
#include "request/env.hpp"

namespace vexmoor::request {

// Replaces "{{env.NAME}}" (first pass) and then "{{config.NAME}}" (second
// pass) with the variable's value; anything else stays.
class TemplateRenderer {
public:
    // Far beyond any request a test sends; values that hold placeholders of
    // each other could otherwise expand a text without bound.
    static constexpr std::size_t max_rendered_bytes = std::size_t{16} << 20;

    // Fails only when a substitution would make the text larger than
    // max_rendered_bytes.
    static Result<std::string> render_template(std::string_view text, const Variables& variables);
    // Renders string leaves only; keys, numbers, booleans and null are copied.
    // All the strings of one value together stay within max_rendered_bytes.
    static Result<platform::Json> render_json_template(const platform::Json& value,
                                                       const Variables& variables);
};

}  // namespace vexmoor::request
