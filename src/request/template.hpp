#pragma once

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
    static Result<std::string> render_template(std::string_view text, const Variables& variables);
    // Renders string leaves only; keys, numbers, booleans and null are copied.
    static Result<platform::Json> render_json_template(const platform::Json& value,
                                                       const Variables& variables);
};

}  // namespace vexmoor::request
