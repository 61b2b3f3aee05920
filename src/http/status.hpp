#pragma once

#include <string>

#include "error/error.hpp"

namespace vexmoor::http {

// A client error (400 to 499) or a server error (500 to 599).
bool is_error_status(long status);

// The Http error for such a status: "HTTP status client error (404 Not
// Found) for url (…)".
VexMoorError status_error(long status, const std::string& url);

}  // namespace vexmoor::http
