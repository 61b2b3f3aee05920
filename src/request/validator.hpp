#pragma once

#include "config/request.hpp"
#include "error/error.hpp"
#include "http/client.hpp"

namespace vexmoor::request {

// Runs every check of the request's `validate` section; failures come back
// together as one Validation error, messages joined with "; ".
Result<void> validate(const http::HttpResponse& response, const config::RequestConfig& request);

}  // namespace vexmoor::request
