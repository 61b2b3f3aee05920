/*
 * Checks one response against the request's validate section: the expected status, a response-time
 * limit and a list of body rules. Each body rule resolves its JSONPath to nodes inside the body;
 * Exists and NotExists judge only presence, while every other operator first requires presence and
 * then compares in check_value. Messages of all failed checks are gathered and returned as one
 * Validation error, so the caller sees every failure of a response at once.
 */
#include "request/validator.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "extractors/jsonpath.hpp"
#include "platform/json.hpp"

namespace vexmoor::request {

namespace {

using config::BodyValidationRule;
using config::ValidationOperator;
using platform::Json;

// The nodes at `path`, or nothing when the path does not parse, matches
// nothing or matches a single null. They point into the body: rules compare
// and print the matches where they are, since several of them can overlap and
// a copy would multiply the body.
std::optional<extractors::NodeList> existing_field(const Json& body, const std::string& path) {
    auto matches = extractors::select_matches(body, path);
    // A single null match counts as absent, so for {"a": null} the path $.a fails Exists and
    // passes NotExists; a path matching two nulls still counts as existing.
    if (!matches || (matches->size() == 1 && matches->front()->is_null())) return std::nullopt;
    return std::move(*matches);
}

// The one match, or null when there are several (which form an array).
const Json* single_match(const extractors::NodeList& matches) {
    // The ordering and pattern operators need this one node; Equals, NotEquals and Contains work
    // on the whole match list.
    return matches.size() == 1 ? matches.front() : nullptr;
}

std::string cannot_compare(const BodyValidationRule& rule, const VexMoorError& refusal) {
    return fmt::format("Value at '{}' cannot be compared: {}", rule.path, refusal.jsonpath_message());
}

std::string_view comparison_words(ValidationOperator op) {
    switch (op) {
        case ValidationOperator::GreaterThan:
            return "greater than";
        case ValidationOperator::LessThan:
            return "less than";
        case ValidationOperator::GreaterThanOrEqual:
            return "greater than or equal to";
        case ValidationOperator::LessThanOrEqual:
            return "less than or equal to";
        default:
            return "";
    }
}

bool compare(ValidationOperator op, double actual, double expected) {
    switch (op) {
        case ValidationOperator::GreaterThan:
            return actual > expected;
        case ValidationOperator::LessThan:
            return actual < expected;
        case ValidationOperator::GreaterThanOrEqual:
            return actual >= expected;
        case ValidationOperator::LessThanOrEqual:
            return actual <= expected;
        default:
            return true;
    }
}

// Checks a comparing rule against the matches at its path; the message of a
// failure, or nothing when the rule passes or cannot apply.
std::optional<std::string> check_value(const BodyValidationRule& rule, const Json& body,
                                       const extractors::NodeList& actual) {
    // A comparing rule without a configured value passes.
    if (!rule.value) return std::nullopt;
    const Json& expected = *rule.value;
    const Json* single = single_match(actual);
    switch (rule.op) {
        case ValidationOperator::Equals: {
            if (extractors::matches_equal(actual, expected)) return std::nullopt;
            // Only a mismatch needs the text of the matches; when its copy is refused, the message
            // says the value cannot be compared rather than reporting a mismatch.
            const auto actual_text = extractors::matches_text(body, actual, rule.path);
            if (!actual_text) return cannot_compare(rule, actual_text.error());
            return fmt::format("Value mismatch at '{}': expected {}, got {}", rule.path,
                               platform::json_text(expected), *actual_text);
        }
        case ValidationOperator::NotEquals:
            if (!extractors::matches_equal(actual, expected)) return std::nullopt;
            return fmt::format("Value at '{}' should not equal {}", rule.path, platform::json_text(expected));
        case ValidationOperator::Contains: {
            const auto actual_text = extractors::matches_text(body, actual, rule.path);
            if (!actual_text) return cannot_compare(rule, actual_text.error());
            // Contains is a substring search of the expected value's JSON text within the text of
            // the matches, so it applies to numbers and arrays as well as strings.
            const std::string needle = platform::json_text(expected);
            if (actual_text->find(needle) != std::string::npos) return std::nullopt;
            return fmt::format("Value at '{}' does not contain '{}'", rule.path, needle);
        }
        case ValidationOperator::GreaterThan:
        case ValidationOperator::LessThan:
        case ValidationOperator::GreaterThanOrEqual:
        case ValidationOperator::LessThanOrEqual: {
            // Several matches, a non-number on either side, or a missing value make the rule pass
            // silently; for example a path matching two prices passes GreaterThan whatever they
            // are.
            if (!single || !single->is_number() || !expected.is_number()) return std::nullopt;
            const double left = single->get<double>();
            const double right = expected.get<double>();
            if (compare(rule.op, left, right)) return std::nullopt;
            return fmt::format("Value at '{}' ({}) is not {} {}", rule.path, platform::plain_decimal(left),
                               comparison_words(rule.op), platform::plain_decimal(right));
        }
        case ValidationOperator::Matches: {
            if (!expected.is_string()) return std::nullopt;
            const std::string& pattern = expected.get_ref<const std::string&>();
            // The pattern is compiled on each check; Quiet keeps RE2 from logging a bad pattern.
            const RE2 regex(pattern, RE2::Quiet);
            // A pattern that does not compile cannot fail a response.
            if (!regex.ok()) return std::nullopt;
            // Several matches or a non-string are matched as an empty string, so a pattern that
            // also matches empty text passes for them.
            const std::string_view subject =
                single && single->is_string() ? single->get_ref<const std::string&>() : std::string_view();
            // PartialMatch is unanchored: the pattern may match anywhere in the value unless it
            // anchors itself.
            if (RE2::PartialMatch(subject, regex)) return std::nullopt;
            return fmt::format("Value at '{}' does not match pattern '{}'", rule.path, pattern);
        }
        case ValidationOperator::Exists:
        case ValidationOperator::NotExists:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> check_rule(const BodyValidationRule& rule, const Json& body) {
    // The path is resolved once per rule, before the operator is looked at.
    const auto field = existing_field(body, rule.path);
    switch (rule.op) {
        case ValidationOperator::Exists:
            if (field) return std::nullopt;
            return fmt::format("Expected field '{}' to exist", rule.path);
        case ValidationOperator::NotExists:
            if (!field) return std::nullopt;
            return fmt::format("Expected field '{}' to not exist", rule.path);
        default:
            // Every comparing operator fails on an absent field before any value is compared.
            if (!field) return fmt::format("Field '{}' does not exist for comparison", rule.path);
            return check_value(rule, body, *field);
    }
}

}  // namespace

Result<void> validate(const http::HttpResponse& response, const config::RequestConfig& request) {
    const config::ValidationConfig& checks = request.validate;
    std::vector<std::string> messages;
    if (checks.status && *checks.status != response.status)
        messages.push_back(
            fmt::format("Status code mismatch: expected {}, got {}", *checks.status, response.status));
    // Only a duration strictly above the limit fails; one equal to it passes.
    if (checks.response_time_ms && response.duration_ms > *checks.response_time_ms)
        messages.push_back(fmt::format("Response time {}ms exceeds limit of {}ms", response.duration_ms,
                                       *checks.response_time_ms));
    for (const auto& rule : checks.body)
        if (auto message = check_rule(rule, response.body)) messages.push_back(std::move(*message));
    if (messages.empty()) return {};
    // For example a wrong status and a slow response give "Status code mismatch: …; Response time
    // …".
    return error::fail(VexMoorError::validation(fmt::format("{}", fmt::join(messages, "; "))));
}

}  // namespace vexmoor::request
