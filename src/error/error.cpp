/*
 * Builds VexMoorError values through named factory functions and turns them into user text. Each
 * factory tags a kind and stores one text, or two for the JSONPath case; the rest stay empty
 * through the constructor's default argument. Operating-system failures, given as an errno number
 * or a std::error_code, become the Io case with "strerror text (os error N)". message() puts the
 * kind's label in front of the stored detail, joins path and message for JSONPath, and returns
 * fixed text for the two cases that carry no data.
 */
#include "error/error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vexmoor::error {

VexMoorError::VexMoorError(ErrorKind kind, std::string detail, std::string second)
    : kind_(kind), detail_(std::move(detail)), second_(std::move(second)) {}

// Each text case stores its text as detail and leaves the second text empty.
VexMoorError VexMoorError::config(std::string text) { return {ErrorKind::Config, std::move(text)}; }
VexMoorError VexMoorError::updater(std::string text) { return {ErrorKind::Updater, std::move(text)}; }
VexMoorError VexMoorError::validation(std::string text) { return {ErrorKind::Validation, std::move(text)}; }
// The path goes to detail and the message to the second text, which message() joins as "JSONPath
// error at 'path': message".
VexMoorError VexMoorError::jsonpath(std::string path, std::string message) {
    return {ErrorKind::JsonPath, std::move(path), std::move(message)};
}
// These two cases store nothing; message() returns constant text for them.
VexMoorError VexMoorError::project_not_initialized() { return {ErrorKind::ProjectNotInitialized, {}}; }
VexMoorError VexMoorError::auth_not_configured() { return {ErrorKind::AuthNotConfigured, {}}; }

VexMoorError VexMoorError::io(std::string description) { return {ErrorKind::Io, std::move(description)}; }
VexMoorError VexMoorError::yaml(std::string description) { return {ErrorKind::Yaml, std::move(description)}; }
VexMoorError VexMoorError::json(std::string description) { return {ErrorKind::Json, std::move(description)}; }
VexMoorError VexMoorError::http(std::string description) { return {ErrorKind::Http, std::move(description)}; }
VexMoorError VexMoorError::template_error(std::string description) {
    return {ErrorKind::Template, std::move(description)};
}
VexMoorError VexMoorError::semver(std::string description) {
    return {ErrorKind::Semver, std::move(description)};
}

// The system's description comes first and the raw number last, so the number stays in the text
// even where the description is generic.
std::string os_error_text(int error_number) {
    return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

VexMoorError VexMoorError::io_from_errno(int error_number) { return io(os_error_text(error_number)); }

// Routed through io_from_errno so that its text has the same form as any other ENOMEM failure.
VexMoorError VexMoorError::out_of_memory() { return io_from_errno(ENOMEM); }

// Only codes of the system and generic categories are treated as errno values and formatted with
// strerror; a code from any other category keeps that category's own message.
VexMoorError VexMoorError::io_from(const std::error_code& code) {
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return io_from_errno(code.value());
    return io(code.message());
}

std::string VexMoorError::message() const {
    switch (kind_) {
        case ErrorKind::Config:
            return "Configuration error: " + detail_;
        case ErrorKind::Updater:
            return "Updater error: " + detail_;
        case ErrorKind::Io:
            return "IO error: " + detail_;
        case ErrorKind::Yaml:
            return "YAML parsing error: " + detail_;
        case ErrorKind::Json:
            return "JSON parsing error: " + detail_;
        case ErrorKind::Http:
            return "HTTP error: " + detail_;
        case ErrorKind::Template:
            return "Template rendering error: " + detail_;
        case ErrorKind::Semver:
            return "Semantic version parsing error: " + detail_;
        case ErrorKind::JsonPath:
            return fmt::format("JSONPath error at '{}': {}", detail_, second_);
        case ErrorKind::Validation:
            return "Validation failed: " + detail_;
        case ErrorKind::ProjectNotInitialized:
            return "Project not initialized. Run 'vexmoor init' first.";
        case ErrorKind::AuthNotConfigured:
            return "Authentication required but not configured";
    }
    // Reached only when kind_ holds a value outside the listed enumerators; the detail alone is
    // returned then.
    return detail_;
}

}  // namespace vexmoor::error
