/*
 * Gives each AuthType a display name, builds the auth header value from a token, and reads
 * `auth.yaml` text into an AuthConfig. parse_auth_config passes the text to the YAML document
 * reader with read_auth. That field table reads `type` through the name table and `login` through
 * read_login and its own LoginConfig table.
 */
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
    // Reached only for a value outside the four named enumerators, which yields an empty name.
    return "";
}

std::string AuthConfig::get_header_value(std::string_view token) const {
    // With prefix "Bearer" and token "abc" this gives "Bearer abc"; an empty prefix still adds the
    // space, giving " abc".
    if (login.header_prefix) return fmt::format("{} {}", *login.header_prefix, token);
    return std::string(token);
}

namespace {

using platform::Presence;
using platform::read_member;
using yaml::Reader;

// The YAML spellings are snake_case, unlike the names display_name returns.
constexpr yaml::NamedCase<AuthType> auth_type_names[] = {
    {"bearer_token", AuthType::BearerToken},
    {"oauth2", AuthType::Oauth2},
    {"api_key", AuthType::ApiKey},
    {"jwt", AuthType::Jwt},
};

// Each row ties a YAML key and whether it must appear to the reader that fills one LoginConfig
// member. `header_prefix` and `expires_in` use the optional readers to match their optional
// members.
constexpr yaml::RecordField<LoginConfig> login_fields[] = {
    {"endpoint", Presence::Required, read_member<&LoginConfig::endpoint, &Reader::text>},
    {"method", Presence::Optional, read_member<&LoginConfig::method, &Reader::text>},
    {"body", Presence::Optional, read_member<&LoginConfig::body, &Reader::text_map>},
    {"token_path", Presence::Optional, read_member<&LoginConfig::token_path, &Reader::text>},
    {"header_name", Presence::Optional, read_member<&LoginConfig::header_name, &Reader::text>},
    {"header_prefix", Presence::Optional, read_member<&LoginConfig::header_prefix, &Reader::optional_text>},
    {"expires_in", Presence::Optional, read_member<&LoginConfig::expires_in, &Reader::optional_u64>},
};

Result<LoginConfig> read_login(Reader& reader, yaml::Value value) {
    return reader.record(value, "LoginConfig", login_fields);
}

constexpr yaml::RecordField<AuthConfig> auth_fields[] = {
    {"type", Presence::Required, read_member<&AuthConfig::type, yaml::one_of<auth_type_names>>},
    {"login", Presence::Required, read_member<&AuthConfig::login, read_login>},
};

Result<AuthConfig> read_auth(Reader& reader, yaml::Value value) {
    return reader.record(value, "AuthConfig", auth_fields);
}

}  // namespace

Result<AuthConfig> parse_auth_config(std::string_view text) {
    return yaml::read_document<AuthConfig>(text, read_auth);
}

}  // namespace vexmoor::config
