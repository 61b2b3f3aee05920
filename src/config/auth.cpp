#include "config/auth.hpp"

#include <fmt/format.h>

namespace vexmoor::config {

std::string_view display_name(AuthType type) {
    switch (type) {
        case AuthType::BearerToken: return "BearerToken";
        case AuthType::Oauth2: return "Oauth2";
        case AuthType::ApiKey: return "ApiKey";
        case AuthType::Jwt: return "Jwt";
    }
    return "";
}

std::string AuthConfig::get_header_value(std::string_view token) const {
    if (login.header_prefix) return fmt::format("{} {}", *login.header_prefix, token);
    return std::string(token);
}

Result<AuthConfig> parse_auth_config(std::string_view) {
    return error::fail(VexMoorError::yaml("reader not built yet"));
}

}  // namespace vexmoor::config
