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

constexpr yaml::NamedCase<AuthType> auth_type_names[] = {
    {"bearer_token", AuthType::BearerToken},
    {"oauth2", AuthType::Oauth2},
    {"api_key", AuthType::ApiKey},
    {"jwt", AuthType::Jwt},
};

enum class AuthField { Type, Login };
constexpr yaml::NamedField<AuthField> auth_fields[] = {
    {"type", Presence::Required, AuthField::Type},
    {"login", Presence::Required, AuthField::Login},
};

enum class LoginField { Endpoint, Method, Body, TokenPath, HeaderName, HeaderPrefix, ExpiresIn };
constexpr yaml::NamedField<LoginField> login_fields[] = {
    {"endpoint", Presence::Required, LoginField::Endpoint},
    {"method", Presence::Optional, LoginField::Method},
    {"body", Presence::Optional, LoginField::Body},
    {"token_path", Presence::Optional, LoginField::TokenPath},
    {"header_name", Presence::Optional, LoginField::HeaderName},
    {"header_prefix", Presence::Optional, LoginField::HeaderPrefix},
    {"expires_in", Presence::Optional, LoginField::ExpiresIn},
};

Result<LoginConfig> read_login(yaml::Reader& reader, yaml::Value value) {
    LoginConfig login;
    TRY(reader.record(value, "LoginConfig", login_fields,
                      [&](LoginField field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case LoginField::Endpoint:
                                  login.endpoint = TRY(reader.text(entry));
                                  break;
                              case LoginField::Method:
                                  login.method = TRY(reader.text(entry));
                                  break;
                              case LoginField::Body:
                                  login.body = TRY(reader.text_map(entry));
                                  break;
                              case LoginField::TokenPath:
                                  login.token_path = TRY(reader.text(entry));
                                  break;
                              case LoginField::HeaderName:
                                  login.header_name = TRY(reader.text(entry));
                                  break;
                              case LoginField::HeaderPrefix:
                                  login.header_prefix = TRY(reader.optional_text(entry));
                                  break;
                              case LoginField::ExpiresIn:
                                  login.expires_in = TRY(reader.optional_u64(entry));
                                  break;
                          }
                          return {};
                      }));
    return login;
}

Result<AuthConfig> read_auth(yaml::Reader& reader, yaml::Value value) {
    AuthConfig config;
    TRY(reader.record(value, "AuthConfig", auth_fields,
                      [&](AuthField field, yaml::Value entry) -> Result<void> {
                          switch (field) {
                              case AuthField::Type:
                                  config.type = TRY(reader.variant(entry, auth_type_names));
                                  break;
                              case AuthField::Login:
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
