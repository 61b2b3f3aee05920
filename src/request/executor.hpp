#pragma once

#include <optional>
#include <string>

#include "config/auth.hpp"
#include "config/request.hpp"
#include "error/error.hpp"
#include "http/client.hpp"
#include "request/env.hpp"
#include "request/execution_result.hpp"

namespace vexmoor::request {

// Sends one request or the login through the command's HttpClient.
class RequestExecutor {
public:
    explicit RequestExecutor(http::HttpClient client) : client_(std::move(client)) {}

    // Problems of the request itself become error texts of the result. A
    // request that needs more memory than the system gives fails with the
    // Io case, and its memory is released.
    Result<request::ExecutionResult> execute(const config::RequestConfig& request,
                                             const std::optional<config::AuthConfig>& auth_config,
                                             const std::optional<std::string>& token,
                                             const Variables& variables);

    // The token, or the login's error; running out of memory as in execute.
    Result<std::string> execute_login(const config::AuthConfig& auth_config, const Variables& variables);

private:
    Result<request::ExecutionResult> send_request(const config::RequestConfig& request,
                                                  const std::optional<config::AuthConfig>& auth_config,
                                                  const std::optional<std::string>& token,
                                                  const Variables& variables);
    Result<std::string> send_login(const config::AuthConfig& auth_config, const Variables& variables);

    http::HttpClient client_;
};

}  // namespace vexmoor::request
