/*
 * Parses JSON text into a Node tree with a hand-written recursive parser, then reads typed values
 * out of the nodes. Parser walks the text byte by byte through advance(), which keeps a byte
 * offset and a line/column Position in step; every error, and each node's end, is reported at that
 * position. Numbers stay as their source text and are converted only by read_u32. The read_*
 * helpers and check_record_form check a node's kind and report a wrong one as "invalid type" at
 * the node's end.
 */
#include "updater/json_record.hpp"

#include <charconv>

#include <fmt/format.h>

#include "platform/json_escape.hpp"
#include "platform/utf8.hpp"

namespace vexmoor::updater::json {

namespace {

// JSON's four whitespace characters only; other control or Unicode spaces are not blanks.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Exactly one value, with optional blanks around it; for "1 x" the parser steps past 'x' and
    // reports trailing characters just after it.
    Result<Node> document() {
        skip_blanks();
        Node root = TRY(value(0));
        skip_blanks();
        if (at_ < text_.size()) {
            advance();
            return fail_here("trailing characters");
        }
        return root;
    }

private:
    // Reports the current position; callers that first step past a bad character make the error
    // point just after it.
    error::unexpected<VexMoorError> fail_here(std::string_view message) const {
        return error::fail(error_at(message, position_));
    }

    bool at_end() const { return at_ >= text_.size(); }
    char current() const { return text_[at_]; }

    // Every byte moves the column by one, so a two-byte UTF-8 character adds 2; only '\n' starts a
    // new line, and '\r' counts as a column.
    void advance() {
        if (text_[at_] == '\n') {
            ++position_.line;
            position_.column = 0;
        } else {
            ++position_.column;
        }
        ++at_;
    }

    void skip_blanks() {
        while (!at_end() && is_blank(current())) advance();
    }

    // Matches byte by byte: "nul" at the end of the text is an EOF error, and "nulx" steps past
    // 'x' before failing.
    Result<void> expect_word(std::string_view word) {
        for (char expected : word) {
            if (at_end()) return fail_here("EOF while parsing a value");
            if (current() != expected) {
                advance();
                return fail_here("expected ident");
            }
            advance();
        }
        return {};
    }

    // depth counts the containers around this value; each array or object opens one level deeper.
    Result<Node> value(std::size_t depth) {
        if (at_end()) return fail_here("EOF while parsing a value");
        Node node;
        switch (current()) {
            case 'n':
                TRY(expect_word("null"));
                node.kind = NodeKind::Null;
                break;
            case 't':
                TRY(expect_word("true"));
                node.kind = NodeKind::Boolean;
                node.boolean = true;
                break;
            case 'f':
                TRY(expect_word("false"));
                node.kind = NodeKind::Boolean;
                break;
            case '"':
                node.kind = NodeKind::String;
                node.text = TRY(string());
                break;
            case '[':
                return array(depth + 1);
            case '{':
                return object(depth + 1);
            default:
                // Only '-' or a digit can start a number: "+1" and ".5" fail as expected value.
                if (current() == '-' || is_digit(current())) {
                    node.kind = NodeKind::Number;
                    node.text = TRY(number());
                    break;
                }
                advance();
                return fail_here("expected value");
        }
        node.end = position_;
        return node;
    }

    Result<void> digits() {
        if (at_end()) return fail_here("EOF while parsing a value");
        if (!is_digit(current())) {
            advance();
            return fail_here("invalid number");
        }
        while (!at_end() && is_digit(current())) advance();
        return {};
    }

    // Grammar: an optional '-', then either a lone '0' or one or more digits, then an optional
    // fraction and an optional exponent. "01", "1." and "1e+" fail, while "-0.5e3" is kept
    // verbatim as the node's text.
    Result<std::string> number() {
        const std::size_t start = at_;
        if (current() == '-') advance();
        if (!at_end() && current() == '0') {
            advance();
            if (!at_end() && is_digit(current())) {
                advance();
                return fail_here("invalid number");
            }
        } else {
            TRY(digits());
        }
        if (!at_end() && current() == '.') {
            advance();
            TRY(digits());
        }
        if (!at_end() && (current() == 'e' || current() == 'E')) {
            advance();
            if (!at_end() && (current() == '+' || current() == '-')) advance();
            TRY(digits());
        }
        return std::string(text_.substr(start, at_ - start));
    }

    // Goes through advance() so that line and column stay right across the skipped bytes.
    void advance_to(std::size_t offset) {
        while (at_ < offset) advance();
    }

    Result<char32_t> unicode_escape() {
        const auto escape = platform::read_unicode_escape(text_, at_);
        if (!escape) return escape_failure(escape.error());
        advance_to(escape->end);
        return escape->code_point;
    }

    // The position is moved to where the fault lies; for a bad hex digit the parser also steps
    // past it, so the error points just after it.
    error::unexpected<VexMoorError> escape_failure(const platform::UnicodeEscapeFailure& failure) {
        advance_to(failure.at);
        using Fault = platform::UnicodeEscapeFault;
        switch (failure.fault) {
            case Fault::EndOfText:
                return fail_here("EOF while parsing a string");
            case Fault::NotHexDigit:
                advance();
                return fail_here("invalid escape");
            case Fault::NoLowEscape:
                return fail_here("unexpected end of hex escape");
            case Fault::LoneLowSurrogate:
            case Fault::NotLowSurrogate:
                return fail_here("lone leading surrogate in hex escape");
        }
        // Reached only for a fault value outside the cases above.
        return fail_here("invalid escape");
    }

    Result<void> escape(std::string& out) {
        if (at_end()) return fail_here("EOF while parsing a string");
        const char letter = current();
        advance();
        if (letter == 'u') {
            platform::append_utf8(out, TRY(unicode_escape()));
            return {};
        }
        // '"' is handled here and every other letter by platform::escaped_character; a letter it
        // maps to nothing is an invalid escape.
        const auto escaped = letter == '"' ? std::optional<char>('"') : platform::escaped_character(letter);
        if (!escaped) return fail_here("invalid escape");
        out.push_back(*escaped);
        return {};
    }

    Result<std::string> string() {
        advance();  // the opening quote
        std::string out;
        while (true) {
            if (at_end()) return fail_here("EOF while parsing a string");
            const char c = current();
            if (c == '"') {
                advance();
                return out;
            }
            if (c == '\\') {
                advance();
                TRY(escape(out));
                continue;
            }
            // Raw bytes below 0x20, tab and newline among them, are refused inside strings; they
            // must be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                advance();
                return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            }
            // Each multi-byte sequence is decoded only to check it, then copied to the output
            // unchanged.
            const auto decoded = platform::decode_utf8(text_, at_);
            if (!decoded) {
                advance();
                return fail_here("invalid unicode code point");
            }
            out.append(text_.substr(at_, decoded->length));
            for (std::size_t i = 0; i < decoded->length; ++i) advance();
        }
    }

    // Reads past the opening bracket of a container; true when it is empty
    // and its `close` is read too.
    Result<bool> open_container(Node& node, NodeKind kind, char close, std::size_t depth) {
        advance();
        // The depth is checked after the bracket is read, so the error points just after the
        // bracket that goes one level past max_depth; a top-level container has depth 1.
        if (depth > max_depth) return fail_here("recursion limit exceeded");
        node.kind = kind;
        skip_blanks();
        // For a non-empty container nothing past the blanks is read, which leaves the first
        // element for the caller's loop.
        if (at_end() || current() != close) return false;
        advance();
        node.end = position_;
        return true;
    }

    // Reads what follows an element of a container: true at its `close`,
    // false after the comma before the next element.
    Result<bool> end_of_element(char close, std::string_view container) {
        skip_blanks();
        if (at_end()) return fail_here(fmt::format("EOF while parsing {}", container));
        const char c = current();
        advance();
        if (c == close) return true;
        if (c != ',') return fail_here(fmt::format("expected `,` or `{}`", close));
        return false;
    }

    Result<Node> array(std::size_t depth) {
        Node node;
        if (TRY(open_container(node, NodeKind::Array, ']', depth))) return node;
        while (true) {
            skip_blanks();
            node.items.push_back(TRY(value(depth)));
            if (TRY(end_of_element(']', "a list"))) break;
        }
        node.end = position_;
        return node;
    }

    Result<Node> object(std::size_t depth) {
        Node node;
        if (TRY(open_container(node, NodeKind::Object, '}', depth))) return node;
        while (true) {
            skip_blanks();
            if (at_end()) return fail_here("EOF while parsing an object");
            if (current() != '"') {
                advance();
                return fail_here("key must be a string");
            }
            node.keys.push_back(TRY(string()));
            // keys, key_ends and items grow together and keep the same length; a repeated key is
            // kept each time it appears, in order.
            node.key_ends.push_back(position_);
            skip_blanks();
            if (at_end()) return fail_here("EOF while parsing an object");
            if (current() != ':') {
                advance();
                return fail_here("expected `:`");
            }
            advance();
            skip_blanks();
            node.items.push_back(TRY(value(depth)));
            if (TRY(end_of_element('}', "an object"))) break;
        }
        node.end = position_;
        return node;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    Position position_;
};

// Any number text without '.', 'e' or 'E' counts as an integer, so "-5" does; read_u32 rejects it
// later.
bool is_integer_text(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

// Names the value as it appears in type errors, with numbers and strings quoted from their text.
std::string describe(const Node& node) {
    switch (node.kind) {
        case NodeKind::Null:
            return "null";
        case NodeKind::Boolean:
            return fmt::format("boolean `{}`", node.boolean ? "true" : "false");
        case NodeKind::Number:
            return fmt::format("{} `{}`", is_integer_text(node.text) ? "integer" : "floating point",
                               node.text);
        case NodeKind::String:
            return fmt::format("string \"{}\"", node.text);
        case NodeKind::Array:
            return "sequence";
        case NodeKind::Object:
            return "map";
    }
    return "value";
}

// Reported at the end of the offending value, not at its start.
error::unexpected<VexMoorError> invalid_type(const Node& node, std::string_view expected) {
    return error::fail(
        error_at(fmt::format("invalid type: {}, expected {}", describe(node), expected), node.end));
}

}  // namespace

Result<Node> parse_document(std::string_view text) { return Parser(text).document(); }

VexMoorError error_at(std::string_view message, Position position) {
    return VexMoorError::json(
        fmt::format("{} at line {} column {}", message, position.line, position.column));
}

Result<std::string> read_string(const Node& node) {
    if (node.kind != NodeKind::String) return invalid_type(node, "a string");
    return node.text;
}

Result<bool> read_bool(const Node& node) {
    if (node.kind != NodeKind::Boolean) return invalid_type(node, "a boolean");
    return node.boolean;
}

// "1.0" and "1e3" are an invalid type because they are not integer text; "-1" and "4294967296"
// pass that test, but from_chars refuses them, so they give invalid value.
Result<std::uint32_t> read_u32(const Node& node) {
    if (node.kind != NodeKind::Number || !is_integer_text(node.text)) return invalid_type(node, "u32");
    std::uint32_t value = 0;
    const auto* first = node.text.data();
    const auto* last = first + node.text.size();
    const auto [end, problem] = std::from_chars(first, last, value);
    if (problem != std::errc() || end != last)
        return error::fail(
            error_at(fmt::format("invalid value: integer `{}`, expected u32", node.text), node.end));
    return value;
}

Result<std::optional<std::string>> read_optional_string(const Node& node) {
    // null becomes an empty optional; any other kind that is not a string is an invalid type.
    if (node.kind == NodeKind::Null) return std::optional<std::string>();
    return std::optional<std::string>(TRY(read_string(node)));
}

// An object passes whatever its keys; an array must hold exactly field_count items. With
// field_count 3, two items give "invalid length 2", and four give "trailing elements".
Result<void> check_record_form(const Node& node, std::string_view name, std::size_t field_count) {
    switch (node.kind) {
        case NodeKind::Object:
            return {};
        case NodeKind::Array:
            if (node.items.size() < field_count)
                return error::fail(error_at(fmt::format("invalid length {}, expected {} with {} elements",
                                                        node.items.size(), name, field_count),
                                            node.end));
            if (node.items.size() > field_count)
                return error::fail(
                    error_at(fmt::format("trailing elements in array, expected {} with {} elements", name,
                                         field_count),
                             node.end));
            return {};
        case NodeKind::Null:
        case NodeKind::Boolean:
        case NodeKind::Number:
        case NodeKind::String:
            return invalid_type(node, name);
    }
    // Reached only for a kind outside the enumerators.
    return invalid_type(node, name);
}

}  // namespace vexmoor::updater::json
