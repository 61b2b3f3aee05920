#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vexmoor::http {

using HeaderMap = std::map<std::string, std::string>;
using QueryMap = std::map<std::string, std::string>;
// Header names, matched without regard to letter case.
using HeaderNames = std::set<std::string>;

bool has_header(const HeaderMap& headers, std::string_view name);

// Removes every header whose name is one of `names` in any letter case.
void remove_headers(HeaderMap& headers, const HeaderNames& names);

// Why the headers cannot be sent, or nothing. The header is named but its
// value never shown: it may be a credential.
std::optional<std::string> header_problem(const HeaderMap& headers);

// The request line of one header as libcurl takes it.
std::string header_line(const std::string& name, const std::string& value);

}  // namespace vexmoor::http
