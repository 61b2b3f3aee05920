#include "http/method.hpp"

#include <array>
#include <string>
#include <utility>

namespace vexmoor::http {

namespace {

constexpr std::array<std::pair<Method, std::string_view>, 7> method_names{{
    {Method::Get, "GET"},
    {Method::Post, "POST"},
    {Method::Put, "PUT"},
    {Method::Patch, "PATCH"},
    {Method::Delete, "DELETE"},
    {Method::Head, "HEAD"},
    {Method::Options, "OPTIONS"},
}};

// Upper-cases a method text. Beyond ASCII only the characters whose upper
// case is made of ASCII letters can turn into one of our method names: the
// dotless i, the long s and the two "st" ligatures. Every other character
// stays as it is, which can never match a name.
std::string upper_case_method(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> special{{
        {"\u0131", "I"},
        {"\u017f", "S"},
        {"\ufb05", "ST"},
        {"\ufb06", "ST"},
    }};
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        bool replaced = false;
        for (const auto& [from, to] : special) {
            if (text.starts_with(from)) {
                out += to;
                text.remove_prefix(from.size());
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        char c = text.front();
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        text.remove_prefix(1);
    }
    return out;
}

}  // namespace

Result<Method> method_try_from(std::string_view text) {
    const std::string upper = upper_case_method(text);
    for (const auto& [method, name] : method_names)
        if (upper == name) return method;
    return error::fail(VexMoorError::config("Invalid HTTP method: " + std::string(text)));
}

std::string_view method_name(Method method) {
    for (const auto& [candidate, name] : method_names)
        if (candidate == method) return name;
    return "GET";
}

}  // namespace vexmoor::http
