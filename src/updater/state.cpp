/*
 * Loads and saves the updater's state file as JSON. Loading reads at most 1 MiB of UTF-8, parses
 * one document, and maps it through nested field tables for the state, its settings, an optional
 * staged update and an optional RFC 3339 time. Saving renders the same shape by hand, with a fixed
 * key order and two-space indentation, and writes it atomically. The current version is never
 * taken from the file, because load and initial both set it to the running program's version.
 * record_error marks a failed check by setting the error, result and time together.
 */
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

using platform::Presence;
using platform::read_member;

// All three settings are required, so a state file missing one is rejected as a whole instead of
// being given defaults.
constexpr json::RecordField<UpdaterSettings> settings_fields[] = {
    {"auto_check", Presence::Required, read_member<&UpdaterSettings::auto_check, json::read_bool>},
    {"auto_download", Presence::Required, read_member<&UpdaterSettings::auto_download, json::read_bool>},
    {"channel", Presence::Required, read_member<&UpdaterSettings::channel, json::read_string>},
};

Result<UpdaterSettings> read_settings(const json::Node& node) {
    return json::read_record(node, "struct UpdaterSettings", settings_fields);
}

constexpr json::RecordField<StagedUpdate> staged_fields[] = {
    {"version", Presence::Required, read_member<&StagedUpdate::version, json::read_string>},
    {"target", Presence::Required, read_member<&StagedUpdate::target, json::read_string>},
    {"archive_url", Presence::Required, read_member<&StagedUpdate::archive_url, json::read_string>},
    {"archive_sha256", Presence::Required, read_member<&StagedUpdate::archive_sha256, json::read_string>},
    {"archive_path", Presence::Required, read_member<&StagedUpdate::archive_path, json::read_string>},
    {"unpacked_binary_path", Presence::Required,
     read_member<&StagedUpdate::unpacked_binary_path, json::read_string>},
    {"ready", Presence::Required, read_member<&StagedUpdate::ready, json::read_bool>},
};

Result<std::optional<StagedUpdate>> read_staged(const json::Node& node) {
    // null is accepted as no staged update; any other value must be a complete StagedUpdate
    // record.
    if (node.kind == json::NodeKind::Null) return std::optional<StagedUpdate>();
    return std::optional<StagedUpdate>(TRY(json::read_record(node, "struct StagedUpdate", staged_fields)));
}

Result<std::optional<UtcTime>> read_time(const json::Node& node) {
    if (node.kind == json::NodeKind::Null) return std::optional<UtcTime>();
    const auto text = TRY(json::read_string(node));
    auto time = parse_rfc3339(text);
    // The error points at where the string value ended and quotes the text as it was found.
    if (!time)
        return error::fail(
            json::error_at(fmt::format("invalid RFC 3339 date and time \"{}\"", text), node.end));
    return time;
}

// Optional fields may be absent and then keep their defaults. schema_version, current_version and
// settings must be present, although load later replaces current_version.
constexpr json::RecordField<UpdaterState> state_fields[] = {
    {"schema_version", Presence::Required, read_member<&UpdaterState::schema_version, json::read_u32>},
    {"current_version", Presence::Required, read_member<&UpdaterState::current_version, json::read_string>},
    {"last_check_at", Presence::Optional, read_member<&UpdaterState::last_check_at, read_time>},
    {"last_seen_version", Presence::Optional,
     read_member<&UpdaterState::last_seen_version, json::read_optional_string>},
    {"last_check_result", Presence::Optional,
     read_member<&UpdaterState::last_check_result, json::read_optional_string>},
    {"last_error", Presence::Optional, read_member<&UpdaterState::last_error, json::read_optional_string>},
    {"staged_update", Presence::Optional, read_member<&UpdaterState::staged_update, read_staged>},
    {"settings", Presence::Required, read_member<&UpdaterState::settings, read_settings>},
};

Result<UpdaterState> read_state(const json::Node& node) {
    return json::read_record(node, "struct UpdaterState", state_fields);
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
        // Keys go through the same escaping as values. entries[i].second is inserted as it is, so
        // it must already be valid JSON.
        out += std::string(indent, ' ') + json_string(entries[i].first) + ": " + entries[i].second;
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    // The closing brace sits two blanks shallower than the entries, so indent must be at least 2:
    // the nested objects use 4 and the top level uses 2.
    return out + std::string(indent - 2, ' ') + "}";
}

std::string staged_text(const std::optional<StagedUpdate>& staged) {
    if (!staged) return "null";
    // The keys are written in the same order as staged_fields, at depth 4, because this object is
    // a member of the top-level one.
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
    // Every other field keeps the value UpdaterState gives it by default; only the version is set,
    // to the running program's.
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
    // Any read or parse failure is returned to the caller; a damaged file is not replaced by the
    // initial state here.
    auto state = TRY(parse_state_text(text));
    // The schema check comes after the full parse, so a file of another schema with a different
    // shape fails on its fields first.
    if (state.schema_version != 1)
        return error::fail(VexMoorError::updater(
            fmt::format("unsupported updater state schema version: {}", state.schema_version)));
    // Whatever version the file recorded, the loaded state reports the running program's.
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
    // The directories are made first, so the atomic write has a parent directory to write into.
    TRY(paths.ensure_dirs());
    // A new state file is as open as the user's file-creation mask allows;
    // a replaced one keeps the mode the user gave it.
    constexpr mode_t new_state_file_mode = 0666;
    return platform::write_file_atomically(paths.state_file, state_file_text(state), new_state_file_mode);
}

void UpdaterState::record_error(UpdaterState& state, std::string message) {
    state.last_error = std::move(message);
    // The result and the time are updated with the message, so the check is recorded as failed
    // now; nothing is saved here.
    state.last_check_result = "error";
    state.last_check_at = utc_now();
}

}  // namespace vexmoor::updater
