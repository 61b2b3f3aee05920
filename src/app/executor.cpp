/*
 * Gives RequestExecutor fixed outcomes without sending anything: execute reports the request by
 * name, and login fails.
 */
#include "app/executor.hpp"

namespace vexmoor::app {

// The result holds the request's name, one message, a zero and false; the other arguments are
// ignored.
Result<ExecutionResult> RequestExecutor::execute(const config::RequestConfig& request,
                                                 const std::optional<config::AuthConfig>&,
                                                 const std::optional<std::string>&, const Variables&) {
    return ExecutionResult{request.name, {"not built yet"}, {}, 0, false};
}

// An HTTP error, whatever the auth config and variables.
Result<std::string> RequestExecutor::execute_login(const config::AuthConfig&, const Variables&) {
    return error::fail(VexMoorError::http("not built yet"));
}

}  // namespace vexmoor::app
