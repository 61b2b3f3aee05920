#include "updater/state.hpp"

#include <cstdint>

#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/file.hpp"
#include "platform/json.hpp"
#include "platform/utf8.hpp"
#include "platform/version.hpp"
#include "updater/json_record.hpp"

namespace vexmoor::updater {

namespace {

namespace fs = std::filesystem;

// Far above any state the program writes; a bigger file is not ours.
constexpr std::uint64_t max_state_file_bytes = 1 << 20;

Result<std::string> read_state_file(const fs::path& path) {
    return platform::read_utf8_file(path, max_state_file_bytes);
}

// Reading -------------------------------------------------------------------

const json::RecordShape settings_shape{"struct UpdaterSettings",
                                       {{"auto_check", json::Presence::Required},
                                        {"auto_download", json::Presence::Required},
                                        {"channel", json::Presence::Required}}};

const json::RecordShape staged_shape{"struct StagedUpdate",
                                     {{"version", json::Presence::Required},
                                      {"target", json::Presence::Required},
                                      {"archive_url", json::Presence::Required},
                                      {"archive_sha256", json::Presence::Required},
                                      {"archive_path", json::Presence::Required},
                                      {"unpacked_binary_path", json::Presence::Required},
                                      {"ready", json::Presence::Required}}};

const json::RecordShape state_shape{"struct UpdaterState",
                                    {{"schema_version", json::Presence::Required},
                                     {"current_version", json::Presence::Required},
                                     {"last_check_at", json::Presence::Optional},
                                     {"last_seen_version", json::Presence::Optional},
                                     {"last_check_result", json::Presence::Optional},
                                     {"last_error", json::Presence::Optional},
                                     {"staged_update", json::Presence::Optional},
                                     {"settings", json::Presence::Required}}};

Result<UpdaterSettings> read_settings(const json::Node& node) {
    UpdaterSettings settings;
    TRY(json::read_record(node, settings_shape,
                          [&](std::size_t field, const json::Node& value) -> Result<void> {
                              switch (field) {
                                  case 0:
                                      settings.auto_check = TRY(json::read_bool(value));
                                      break;
                                  case 1:
                                      settings.auto_download = TRY(json::read_bool(value));
                                      break;
                                  default:
                                      settings.channel = TRY(json::read_string(value));
                                      break;
                              }
                              return {};
                          }));
    return settings;
}

Result<std::optional<StagedUpdate>> read_staged(const json::Node& node) {
    if (node.kind == json::NodeKind::Null) return std::optional<StagedUpdate>();
    StagedUpdate staged;
    std::string* const texts[] = {&staged.version,        &staged.target,       &staged.archive_url,
                                  &staged.archive_sha256, &staged.archive_path, &staged.unpacked_binary_path};
    TRY(json::read_record(node, staged_shape,
                          [&](std::size_t field, const json::Node& value) -> Result<void> {
                              if (field < std::size(texts))
                                  *texts[field] = TRY(json::read_string(value));
                              else
                                  staged.ready = TRY(json::read_bool(value));
                              return {};
                          }));
    return std::optional<StagedUpdate>(std::move(staged));
}

Result<std::optional<UtcTime>> read_time(const json::Node& node) {
    if (node.kind == json::NodeKind::Null) return std::optional<UtcTime>();
    const auto text = TRY(json::read_string(node));
    auto time = parse_rfc3339(text);
    if (!time)
        return error::fail(
            json::error_at(fmt::format("invalid RFC 3339 date and time \"{}\"", text), node.end));
    return time;
}

Result<UpdaterState> read_state(const json::Node& node) {
    UpdaterState state;
    TRY(json::read_record(node, state_shape, [&](std::size_t field, const json::Node& value) -> Result<void> {
        switch (field) {
            case 0:
                state.schema_version = TRY(json::read_u32(value));
                break;
            case 1:
                state.current_version = TRY(json::read_string(value));
                break;
            case 2:
                state.last_check_at = TRY(read_time(value));
                break;
            case 3:
                state.last_seen_version = TRY(json::read_optional_string(value));
                break;
            case 4:
                state.last_check_result = TRY(json::read_optional_string(value));
                break;
            case 5:
                state.last_error = TRY(json::read_optional_string(value));
                break;
            case 6:
                state.staged_update = TRY(read_staged(value));
                break;
            default:
                state.settings = TRY(read_settings(value));
                break;
        }
        return {};
    }));
    return state;
}

// Writing -------------------------------------------------------------------

// JSON escapes where JSON requires them; bytes that are not UTF-8 (an OS
// message about an odd path) become U+FFFD so the file always reads back.
std::string json_string(std::string_view raw) {
    return platform::json_string_literal(platform::lossy_utf8(raw));
}

std::string optional_text(const std::optional<std::string>& value) {
    return value ? json_string(*value) : "null";
}

std::string boolean(bool value) { return value ? "true" : "false"; }

// One object: "{", then `entries` (already rendered "key": value), each on a
// line `indent` blanks deep, then "}" at the indentation of its key.
std::string object_text(const std::vector<std::pair<std::string_view, std::string>>& entries,
                        std::size_t indent) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += std::string(indent, ' ') + json_string(entries[i].first) + ": " + entries[i].second;
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    return out + std::string(indent - 2, ' ') + "}";
}

std::string staged_text(const std::optional<StagedUpdate>& staged) {
    if (!staged) return "null";
    return object_text({{"version", json_string(staged->version)},
                        {"target", json_string(staged->target)},
                        {"archive_url", json_string(staged->archive_url)},
                        {"archive_sha256", json_string(staged->archive_sha256)},
                        {"archive_path", json_string(staged->archive_path)},
                        {"unpacked_binary_path", json_string(staged->unpacked_binary_path)},
                        {"ready", boolean(staged->ready)}},
                       4);
}

std::string settings_text(const UpdaterSettings& settings) {
    return object_text({{"auto_check", boolean(settings.auto_check)},
                        {"auto_download", boolean(settings.auto_download)},
                        {"channel", json_string(settings.channel)}},
                       4);
}

}  // namespace

UpdaterState UpdaterState::initial() {
    UpdaterState state;
    state.current_version = std::string(platform::PROGRAM_VERSION);
    return state;
}

Result<UpdaterState> parse_state_text(std::string_view text) {
    const auto document = TRY(json::parse_document(text));
    return read_state(document);
}

Result<UpdaterState> UpdaterState::load(const UpdaterPaths& paths) {
    // A file that cannot even be looked at counts as no file: first start.
    struct stat info {};
    if (::stat(paths.state_file.c_str(), &info) != 0) return initial();
    const auto text = TRY(read_state_file(paths.state_file));
    auto state = TRY(parse_state_text(text));
    if (state.schema_version != 1)
        return error::fail(VexMoorError::updater(
            fmt::format("unsupported updater state schema version: {}", state.schema_version)));
    state.current_version = std::string(platform::PROGRAM_VERSION);
    return state;
}

std::string state_file_text(const UpdaterState& state) {
    const std::string last_check_at =
        state.last_check_at ? json_string(format_rfc3339(*state.last_check_at)) : std::string("null");
    return object_text({{"schema_version", std::to_string(state.schema_version)},
                        {"current_version", json_string(state.current_version)},
                        {"last_check_at", last_check_at},
                        {"last_seen_version", optional_text(state.last_seen_version)},
                        {"last_check_result", optional_text(state.last_check_result)},
                        {"last_error", optional_text(state.last_error)},
                        {"staged_update", staged_text(state.staged_update)},
                        {"settings", settings_text(state.settings)}},
                       2) +
           "\n";
}

Result<void> UpdaterState::save(const UpdaterState& state, const UpdaterPaths& paths) {
    TRY(paths.ensure_dirs());
    // A new state file is as open as the user's file-creation mask allows;
    // a replaced one keeps the mode the user gave it.
    constexpr mode_t new_state_file_mode = 0666;
    return platform::write_file_atomically(paths.state_file, state_file_text(state), new_state_file_mode);
}

void UpdaterState::record_error(UpdaterState& state, std::string message) {
    state.last_error = std::move(message);
    state.last_check_result = "error";
    state.last_check_at = utc_now();
}

}  // namespace vexmoor::updater
