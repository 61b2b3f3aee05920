#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::config {

enum class AuthType { BearerToken, Oauth2, ApiKey, Jwt };

// The display name: "BearerToken", "Oauth2", "ApiKey", "Jwt".
std::string_view display_name(AuthType type);

struct LoginConfig {
    std::string endpoint;
    std::string method = "POST";
    std::map<std::string, std::string> body;
    std::string token_path = "token";
    std::string header_name = "Authorization";
    std::optional<std::string> header_prefix;
    std::optional<std::uint64_t> expires_in;
};

// The whole of `.vexmoor/auth.yaml`.
struct AuthConfig {
    AuthType type = AuthType::BearerToken;
    LoginConfig login;

    // "{prefix} {token}" with a prefix (even an empty one), else the token.
    std::string get_header_value(std::string_view token) const;
};

Result<AuthConfig> parse_auth_config(std::string_view text);

}  // namespace vexmoor::config
