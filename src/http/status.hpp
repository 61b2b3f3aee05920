#pragma once

#include <optional>
#include <string>

#include "error/error.hpp"

namespace vexmoor::http {

// The Http error for a final status from 400 to 599 ("HTTP status client
// error (404 Not Found) for url (…)"), nothing for any other status.
std::optional<VexMoorError> status_error(long status, const std::string& url);

}  // namespace vexmoor::http
