/*
 * validate accepts any response for any request, returning an empty success.
 */
#include "runner/validator.hpp"

namespace vexmoor::runner {

Result<void> validate(const http::HttpResponse&, const config::RequestConfig&) { return {}; }

}  // namespace vexmoor::runner
