#include "config/auth.hpp"

#include <fmt/format.h>

#include "config/yaml_reader.hpp"

namespace vexmoor::config {

std::string_view display_name(AuthType type) {
    switch (type) {
        case AuthType::BearerToken:
            return "BearerToken";
        case AuthType::Oauth2:
            return "Oauth2";
        case AuthType::ApiKey:
            return "ApiKey";
        case AuthType::Jwt:
            return "Jwt";
    }
    return "";
}

std::string AuthConfig::get_header_value(std::string_view token) const {
    if (login.header_prefix) return fmt::format("{} {}", *login.header_prefix, token);
    return std::string(token);
}

namespace {

using yaml::Presence;

// In the order of AuthType's cases.
constexpr std::string_view auth_type_names[] = {"bearer_token", "oauth2", "api_key", "jwt"};

constexpr yaml::Field auth_fields[] = {
    {"type", Presence::Required},
    {"login", Presence::Required},
};

constexpr yaml::Field login_fields[] = {
    {"endpoint", Presence::Required},    {"method", Presence::Optional},
    {"body", Presence::Optional},        {"token_path", Presence::Optional},
    {"header_name", Presence::Optional}, {"header_prefix", Presence::Optional},
    {"expires_in", Presence::Optional},
};

Result<LoginConfig> read_login(yaml::Reader& reader, yaml::Value value) {
    LoginConfig login;
    TRY(reader.record(value, "LoginConfig", login_fields,
                      [&](std::size_t field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case 0:
                                  login.endpoint = TRY(reader.text(entry));
                                  break;
                              case 1:
                                  login.method = TRY(reader.text(entry));
                                  break;
                              case 2:
                                  login.body = TRY(reader.text_map(entry));
                                  break;
                              case 3:
                                  login.token_path = TRY(reader.text(entry));
                                  break;
                              case 4:
                                  login.header_name = TRY(reader.text(entry));
                                  break;
                              case 5:
                                  login.header_prefix = TRY(reader.optional_text(entry));
                                  break;
                              case 6:
                                  login.expires_in = TRY(reader.optional_u64(entry));
                                  break;
                          }
                          return {};
                      }));
    return login;
}

Result<AuthConfig> read_auth(yaml::Reader& reader, yaml::Value value) {
    AuthConfig config;
    TRY(reader.record(
        value, "AuthConfig", auth_fields, [&](std::size_t field, yaml::Value entry) -> Result<void> {
            switch (field) {
                case 0:
                    config.type = static_cast<AuthType>(TRY(reader.variant(entry, auth_type_names)));
                    break;
                case 1:
                    config.login = TRY(read_login(reader, entry));
                    break;
            }
            return {};
        }));
    return config;
}

}  // namespace

Result<AuthConfig> parse_auth_config(std::string_view text) {
    return yaml::read_document<AuthConfig>(text, read_auth);
}

}  // namespace vexmoor::config
