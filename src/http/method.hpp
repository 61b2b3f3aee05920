#pragma once

#include <string_view>

#include "error/error.hpp"

namespace vexmoor::http {

enum class Method { Get, Post, Put, Patch, Delete, Head, Options };

// Any letter case; anything else is the Config error "Invalid HTTP method: {}".
Result<Method> method_try_from(std::string_view text);
std::string_view method_name(Method method);

}  // namespace vexmoor::http
