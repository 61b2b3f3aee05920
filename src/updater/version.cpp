/*
 * Parses, prints and orders semantic versions. VersionReader walks the text once in grammar order:
 * three numbers, an optional pre-release after "-", then optional build metadata after "+". On a
 * misfit it returns the Semver case with a message naming where it stopped. compare_versions ranks
 * the numbers, then the pre-release through compare_pre_release, then the build metadata.
 * Identifier lists on both sides are compared one by one by compare_identifier, and version_text
 * writes the fields in the order the reader takes them.
 */
#include "updater/version.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace vexmoor::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), is_digit);
}

std::string describe_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Printable ASCII is quoted, while control bytes, DEL and bytes of 0x80 and above are shown in
    // hex, so a message never carries an unprintable byte.
    if (byte < 0x20 || byte >= 0x7f) return fmt::format("byte 0x{:02x}", byte);
    return fmt::format("character '{}'", c);
}

// Reads the text as a grammar walks it, so a failure names where it stopped.
class VersionReader {
public:
    explicit VersionReader(std::string_view text) : text_(text) {}

    // Each step fails at the first misfit. "-" is looked for only after the patch number and "+"
    // only after that, so in "1.2.3+b-1" the text "b-1" is build metadata, because "-" is an
    // identifier character.
    Result<SemanticVersion> read() {
        if (text_.empty())
            return error::fail(VexMoorError::semver("empty string, expected a semantic version"));
        SemanticVersion version;
        version.major = TRY(read_number("major"));
        TRY(expect_dot("major"));
        version.minor = TRY(read_number("minor"));
        TRY(expect_dot("minor"));
        version.patch = TRY(read_number("patch"));
        if (peek() == '-') {
            ++at_;
            version.pre_release = TRY(read_identifiers("pre-release", LeadingZeros::Refused));
        }
        if (peek() == '+') {
            ++at_;
            version.build = TRY(read_identifiers("build metadata", LeadingZeros::Allowed));
        }
        // Anything left after the last part, such as a blank or a second "+", is an error that
        // names that character.
        if (at_ < text_.size())
            return failure(
                fmt::format("unexpected {} after patch version number", describe_char(text_[at_])));
        return version;
    }

private:
    enum class LeadingZeros { Allowed, Refused };

    std::optional<char> peek() const {
        if (at_ < text_.size()) return text_[at_];
        return std::nullopt;
    }

    static error::unexpected<VexMoorError> failure(std::string text) {
        return error::fail(VexMoorError::semver(std::move(text)));
    }

    // Reads a run of digits at the current position; when there are none, the message names either
    // the end of input or the character found. "0" is accepted but "01" is refused, and a value
    // above 2^64 - 1 makes from_chars report it out of range.
    Result<std::uint64_t> read_number(std::string_view part) {
        const std::size_t start = at_;
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
        if (at_ == start) {
            if (at_ == text_.size())
                return failure(fmt::format("unexpected end of input while parsing {} version number", part));
            return failure(fmt::format("unexpected {} while parsing {} version number",
                                       describe_char(text_[at_]), part));
        }
        const auto digits = text_.substr(start, at_ - start);
        if (digits.size() > 1 && digits.front() == '0')
            return failure(fmt::format("invalid leading zero in {} version number", part));
        std::uint64_t value = 0;
        const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (problem != std::errc() || end != digits.data() + digits.size())
            return failure(fmt::format("value of {} version number exceeds u64::MAX", part));
        return value;
    }

    Result<void> expect_dot(std::string_view after) {
        if (peek() == '.') {
            ++at_;
            return {};
        }
        if (at_ == text_.size())
            return failure(fmt::format("unexpected end of input while parsing {} version number", after));
        return failure(
            fmt::format("unexpected {} after {} version number", describe_char(text_[at_]), after));
    }

    Result<std::vector<std::string>> read_identifiers(std::string_view part, LeadingZeros zeros) {
        std::vector<std::string> identifiers;
        while (true) {
            const std::size_t start = at_;
            while (at_ < text_.size() && is_identifier_char(text_[at_])) ++at_;
            const auto identifier = text_.substr(start, at_ - start);
            // Every dot must be followed by a segment, so "1.0.0-" and "1.0.0-a..b" both fail
            // here.
            if (identifier.empty()) return failure(fmt::format("empty identifier segment in {}", part));
            // Only all-digit identifiers are held to the leading-zero rule, and only under
            // LeadingZeros::Refused. "01" fails in a pre-release, "0a" passes, and build metadata
            // allows both.
            if (zeros == LeadingZeros::Refused && is_numeric(identifier) && identifier.size() > 1 &&
                identifier.front() == '0')
                return failure(fmt::format("invalid leading zero in {} identifier", part));
            identifiers.emplace_back(identifier);
            if (peek() != '.') return identifiers;
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Digit strings of any length: the longer number (without its leading zeros)
// is the greater one.
std::strong_ordering compare_digits(std::string_view left, std::string_view right) {
    const auto strip = [](std::string_view digits) {
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        return digits;
    };
    const auto a = strip(left);
    const auto b = strip(right);
    // Identifiers have no 64-bit limit: once stripped, "10" outranks "9" by its length alone.
    if (a.size() != b.size()) return a.size() <=> b.size();
    if (const auto order = a.compare(b); order != 0) return order <=> 0;
    // Equal values written with different numbers of leading zeros are still told apart, the
    // longer text ranking higher. So "007" is above "7", and only equal texts compare equal.
    return left.size() <=> right.size();
}

std::strong_ordering compare_identifier(std::string_view left, std::string_view right) {
    const bool left_numeric = is_numeric(left);
    const bool right_numeric = is_numeric(right);
    // Numeric identifiers rank below alphanumeric ones. Two alphanumeric ones compare byte by byte
    // in ASCII order, so "Beta" ranks below "alpha".
    if (left_numeric && right_numeric) return compare_digits(left, right);
    if (left_numeric != right_numeric)
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& left,
                                         const std::vector<std::string>& right) {
    // When one list is a prefix of the other, the longer list ranks higher: "alpha" is below
    // "alpha.1".
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i)
        if (const auto order = compare_identifier(left[i], right[i]); order != 0) return order;
    return left.size() <=> right.size();
}

std::strong_ordering compare_pre_release(const std::vector<std::string>& left,
                                         const std::vector<std::string>& right) {
    // A version without a pre-release ranks above any version with one, so 1.0.0-rc.1 is below
    // 1.0.0.
    if (left.empty() != right.empty())
        return left.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    return compare_identifiers(left, right);
}

std::string joined(const std::vector<std::string>& identifiers) {
    return fmt::format("{}", fmt::join(identifiers, "."));
}

}  // namespace

Result<SemanticVersion> parse_version(std::string_view text) { return VersionReader(text).read(); }

std::string version_text(const SemanticVersion& version) {
    // Text accepted by the reader comes back unchanged, because the reader keeps each identifier
    // exactly as written and numbers have no leading zeros.
    std::string text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    if (!version.pre_release.empty()) text += "-" + joined(version.pre_release);
    if (!version.build.empty()) text += "+" + joined(version.build);
    return text;
}

std::strong_ordering compare_versions(const SemanticVersion& left, const SemanticVersion& right) {
    if (const auto order = left.major <=> right.major; order != 0) return order;
    if (const auto order = left.minor <=> right.minor; order != 0) return order;
    if (const auto order = left.patch <=> right.patch; order != 0) return order;
    if (const auto order = compare_pre_release(left.pre_release, right.pre_release); order != 0) return order;
    // Build metadata has no precedence of its own; it only breaks the tie.
    return compare_identifiers(left.build, right.build);
}

}  // namespace vexmoor::updater
