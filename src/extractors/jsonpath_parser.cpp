/*
 * Parses JSONPath query text into the tree the evaluator runs, by recursive descent over a byte
 * position in the text. parse reads '$' and then segments, and bracketed segments read selectors.
 * A filter selector descends into expressions through parse_logical, then parse_chain for '||' and
 * '&&', then parse_basic for '!' and comparisons, then parse_operand for queries, literals and
 * calls. Type rules are enforced while the tree is built, and node-list operands used as tests are
 * wrapped as Exists. Failures carry the byte offset of the fault, which parse_query puts in front
 * of the reason.
 */
#include "extractors/jsonpath_parser.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "error/error.hpp"
#include "extractors/iregexp.hpp"
#include "platform/json_escape.hpp"
#include "platform/utf8.hpp"

namespace vexmoor::extractors::jsonpath {

namespace {

// Indices and slice bounds must be exact in every JSON implementation, so
// they are limited to the integers a double holds exactly.
constexpr std::int64_t max_exact_integer = (std::int64_t{1} << 53) - 1;

// position is the byte offset into the query text where the fault starts.
struct ParseError {
    std::size_t position = 0;
    std::string reason;
};

template <typename T>
using Parsed = error::expected<T, ParseError>;

using ExprPtr = std::shared_ptr<const Expr>;

// One entry per function: its name in the query, its tree tag and the type of each parameter,
// whose count also fixes the arity.
struct Signature {
    std::string_view name;
    Function function;
    std::vector<ExprType> parameters;
};

const std::array<Signature, 5>& signatures() {
    // Built once, on first use.
    static const std::array<Signature, 5> table = {{
        {"length", Function::Length, {ExprType::Value}},
        {"count", Function::Count, {ExprType::Nodes}},
        {"match", Function::Match, {ExprType::Value, ExprType::Value}},
        {"search", Function::Search, {ExprType::Value, ExprType::Value}},
        {"value", Function::Value, {ExprType::Nodes}},
    }};
    return table;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Surrogate faults get their own messages. A truncated escape and a non-hex digit share the
// generic one.
std::string_view unicode_escape_fault_reason(platform::UnicodeEscapeFault fault) {
    using Fault = platform::UnicodeEscapeFault;
    switch (fault) {
        case Fault::LoneLowSurrogate:
            return "unpaired low surrogate in a string";
        case Fault::NoLowEscape:
        case Fault::NotLowSurrogate:
            return "unpaired high surrogate in a string";
        case Fault::EndOfText:
        case Fault::NotHexDigit:
            break;
    }
    return "\\u must be followed by four hexadecimal digits";
}

bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name may start with an ASCII letter, '_' or any non-ASCII code point outside the surrogate
// range D800–DFFF; digits may follow but may not start it.
bool is_name_first(char32_t c) {
    return is_alpha(c) || c == '_' || (c >= 0x80 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0x10FFFF);
}

bool is_name_char(char32_t c) { return is_name_first(c) || (c >= '0' && c <= '9'); }

template <typename Integer>
std::optional<Integer> whole_number(const std::string& text) {
    Integer value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A filter operand that can stand as a test: a logical expression, or a
// query (or node list) whose emptiness is the answer.
bool is_testable(const Expr& expr) {
    return expr.type() == ExprType::Logical || expr.type() == ExprType::Nodes;
}

// An operand of a comparison or a value parameter: a literal, a query that
// yields at most one node, or a function that yields a value.
bool is_comparable(const Expr& expr) {
    // A query is comparable only when singular: @.a qualifies but @.* does not. Calls are
    // comparable when they yield values, as length, count and value do.
    if (expr.kind == Expr::Kind::Query) return expr.query.singular();
    return expr.type() == ExprType::Value;
}

ExprPtr as_test(ExprPtr expr) {
    // Logical expressions come back unchanged. Only node-list queries get an Exists wrapper, so
    // the evaluator can test them by emptiness.
    if (expr->type() != ExprType::Nodes) return expr;
    auto exists = std::make_shared<Expr>();
    exists->kind = Expr::Kind::Exists;
    exists->operands.push_back(std::move(expr));
    return exists;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Parsed<Query> parse() {
        // No blanks are allowed before '$'.
        if (!consume('$')) return fail(0, "a query must start with '$'");
        auto query = TRY(parse_segments(QueryStart::Root));
        // Anything left over, including trailing blanks, is reported at its position.
        if (!at_end()) return fail(position_, fmt::format("unexpected {}", describe_here()));
        return query;
    }

private:
    error::unexpected<ParseError> fail(std::size_t at, std::string reason) const {
        return error::unexpected(ParseError{at, std::move(reason)});
    }

    bool at_end() const { return position_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        // Past the end this yields '\0', which none of the character checks here accepts.
        return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0';
    }
    bool consume(char c) {
        if (at_end() || text_[position_] != c) return false;
        ++position_;
        return true;
    }
    bool consume(std::string_view word) {
        // substr stops at the end of the text, so a word running past it simply fails to match.
        if (text_.substr(position_, word.size()) != word) return false;
        position_ += word.size();
        return true;
    }
    void skip_blanks() {
        while (!at_end()) {
            const char c = text_[position_];
            // Only space, tab, LF and CR count as blanks.
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++position_;
        }
    }
    // The character at the current position as an error message shows it.
    std::string describe_here() const {
        const auto decoded = platform::decode_utf8(text_, position_);
        if (!decoded) return "a byte that is not UTF-8";
        // Control characters are named by code point, e.g. a tab shows as U+0009, so messages stay
        // printable.
        if (decoded->code_point < 0x20 || decoded->code_point == 0x7F)
            return fmt::format("U+{:04X}", static_cast<unsigned>(decoded->code_point));
        return fmt::format("'{}'", text_.substr(position_, decoded->length));
    }
    std::string expected_but(std::string_view what) const {
        if (at_end()) return fmt::format("expected {} but the query ended", what);
        return fmt::format("expected {} but found {}", what, describe_here());
    }

    // ---- segments --------------------------------------------------------

    Parsed<Query> parse_segments(QueryStart start) {
        Query query;
        query.start = start;
        while (true) {
            // Blanks are allowed between segments. When no segment follows they are given back, so
            // callers see them before '==', ']' or ')', and the top level reports trailing blanks
            // as unexpected.
            const std::size_t before_blanks = position_;
            skip_blanks();
            if (peek() == '[') {
                query.segments.push_back(Segment{SegmentKind::Child, TRY(parse_bracketed())});
            } else if (peek() == '.' && peek(1) == '.') {
                position_ += 2;
                query.segments.push_back(Segment{SegmentKind::Descendant, TRY(parse_after_dot("'..'"))});
            } else if (peek() == '.') {
                ++position_;
                query.segments.push_back(Segment{SegmentKind::Child, TRY(parse_after_dot("'.'"))});
            } else {
                position_ = before_blanks;
                return query;
            }
        }
    }

    // What follows '.' or '..': a member name, '*', or (after '..') a
    // bracketed selection.
    Parsed<std::vector<Selector>> parse_after_dot(std::string_view dots) {
        // '..[' introduces a bracketed selection, while '.[' falls through to the member-name
        // error below.
        if (peek() == '[' && dots == "'..'") return parse_bracketed();
        if (consume('*')) return std::vector<Selector>{WildcardSelector{}};
        const auto decoded = platform::decode_utf8(text_, position_);
        if (!decoded || !is_name_first(decoded->code_point))
            return fail(position_, fmt::format("{} after {}", expected_but("a member name or '*'"), dots));
        return std::vector<Selector>{NameSelector{TRY(parse_member_name())}};
    }

    Parsed<std::string> parse_member_name() {
        const std::size_t start = position_;
        while (!at_end()) {
            const auto decoded = platform::decode_utf8(text_, position_);
            if (!decoded) return fail(position_, "invalid UTF-8 in a member name");
            if (!is_name_char(decoded->code_point)) break;
            position_ += decoded->length;
        }
        // Kept exactly as written, since dot-notation names have no escapes.
        return std::string(text_.substr(start, position_ - start));
    }

    Parsed<std::vector<Selector>> parse_bracketed() {
        // The caller has already seen the '['.
        ++position_;  // '['
        std::vector<Selector> selectors;
        while (true) {
            skip_blanks();
            // At least one selector is required, so '[]' fails with "expected a selector".
            selectors.push_back(TRY(parse_selector()));
            skip_blanks();
            if (consume(',')) continue;
            if (consume(']')) return selectors;
            return fail(position_, expected_but("',' or ']'"));
        }
    }

    Parsed<Selector> parse_selector() {
        const char c = peek();
        // Either quote may delimit a name.
        if (c == '\'' || c == '"') return Selector{NameSelector{TRY(parse_string())}};
        if (consume('*')) return Selector{WildcardSelector{}};
        if (c == '?') {
            ++position_;
            skip_blanks();
            const std::size_t start = position_;
            auto condition = TRY(parse_logical());
            // For example ?1 and ?length(@) fail here, while ?@.a, ?@.a==1 and ?match(@,'x') pass.
            if (!is_testable(*condition))
                return fail(start, "a filter needs a test or a comparison, not a bare value");
            return Selector{FilterSelector{as_test(std::move(condition))}};
        }
        // A ':' may open a slice that has no start bound.
        if (c == '-' || is_digit(c) || c == ':') return parse_index_or_slice();
        return fail(position_, expected_but("a selector"));
    }

    Parsed<Selector> parse_index_or_slice() {
        std::optional<std::int64_t> start;
        // start stays empty only when the next character is ':', which the consume below then
        // takes, so *start is set wherever it is read.
        if (peek() != ':') start = TRY(parse_integer());
        const std::size_t after_start = position_;
        skip_blanks();
        if (!consume(':')) {
            // Blanks after an index are given back to parse_bracketed.
            position_ = after_start;
            return Selector{IndexSelector{*start}};
        }
        SliceSelector slice;
        slice.start = start;
        skip_blanks();
        // For example 1:5:2 gives start 1, end 5 and step 2; : and :: select everything with step
        // 1; ::-1 gives step -1 with default bounds.
        if (peek() == '-' || is_digit(peek())) slice.end = TRY(parse_integer());
        skip_blanks();
        if (consume(':')) {
            skip_blanks();
            if (peek() == '-' || is_digit(peek())) slice.step = TRY(parse_integer());
        }
        return Selector{slice};
    }

    Parsed<std::int64_t> parse_integer() {
        const std::size_t start = position_;
        const bool negative = consume('-');
        if (!is_digit(peek())) return fail(position_, expected_but("a digit"));
        // 0 must stand alone: -0 and 01 are both refused.
        if (peek() == '0') {
            if (negative) return fail(start, "-0 is not a valid integer here");
            ++position_;
            if (is_digit(peek())) return fail(start, "integers must not have leading zeros");
            return 0;
        }
        std::int64_t magnitude = 0;
        while (is_digit(peek())) {
            magnitude = magnitude * 10 + (peek() - '0');
            ++position_;
            // Checked after every digit, so the magnitude never grows past about ten times the
            // limit and cannot overflow int64; 9007199254740992 is refused.
            if (magnitude > max_exact_integer)
                return fail(start, "integer out of range (at most 2^53-1 in magnitude)");
        }
        return negative ? -magnitude : magnitude;
    }

    // ---- string literals -------------------------------------------------

    Parsed<std::string> parse_string() {
        const std::size_t start = position_;
        // The opening quote decides which quote ends the string; the other kind may appear
        // unescaped.
        const char quote = text_[position_++];
        std::string value;
        while (true) {
            if (at_end()) return fail(start, "unterminated string");
            const char c = text_[position_];
            if (c == quote) {
                ++position_;
                return value;
            }
            if (c == '\\') {
                TRY(parse_escape(quote, value));
                continue;
            }
            // Raw bytes below 0x20 must be written as escapes.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail(position_, "control characters in strings must be escaped");
            const auto decoded = platform::decode_utf8(text_, position_);
            if (!decoded) return fail(position_, "invalid UTF-8 in a string");
            // Copied byte for byte once decode_utf8 has accepted the sequence.
            value.append(text_.substr(position_, decoded->length));
            position_ += decoded->length;
        }
    }

    Parsed<bool> parse_escape(char quote, std::string& value) {
        const std::size_t start = position_;
        ++position_;  // backslash
        const char letter = peek();
        ++position_;
        if (letter == 'u') {
            // read_unicode_escape starts just past the 'u' and reports where the escape ended,
            // which becomes the new position.
            const auto escape = platform::read_unicode_escape(text_, position_);
            if (!escape) return fail(start, std::string(unicode_escape_fault_reason(escape.error().fault)));
            platform::append_utf8(value, escape->code_point);
            position_ = escape->end;
            return true;
        }
        // Only the delimiting quote may be escaped as itself; every other letter is looked up
        // through escaped_character.
        const auto escaped =
            letter == quote ? std::optional<char>(quote) : platform::escaped_character(letter);
        if (!escaped) {
            position_ = start;
            return fail(start, "invalid escape sequence in a string");
        }
        value.push_back(*escaped);
        return true;
    }

    // ---- filter expressions ----------------------------------------------

    // Every way of nesting (filter in filter, parentheses, function
    // arguments) passes through here, so this one counter bounds the depth.
    Parsed<ExprPtr> parse_logical() {
        if (depth_ >= max_query_nesting)
            return fail(position_, fmt::format("expressions nest deeper than {} levels", max_query_nesting));
        ++depth_;
        // '||' binds loosest, so @.a && @.b || @.c gives Or(And(@.a, @.b), @.c).
        auto result = parse_chain("||", Expr::Kind::Or, &Parser::parse_and);
        // Restored whether or not the inner parse failed.
        --depth_;
        return result;
    }

    Parsed<ExprPtr> parse_and() { return parse_chain("&&", Expr::Kind::And, &Parser::parse_basic); }

    Parsed<ExprPtr> parse_chain(std::string_view op, Expr::Kind kind,
                                Parsed<ExprPtr> (Parser::*parse_operand)()) {
        // A single operand is returned unchanged, and the caller checks its use. Once the operator
        // appears, every operand must be a test and is wrapped by as_test. Chains are flat: a || b
        // || c becomes one Or with three operands.
        std::size_t operand_start = position_;
        auto first = TRY((this->*parse_operand)());
        std::size_t after = position_;
        skip_blanks();
        if (!consume(op)) {
            // Blanks before a missing operator are given back.
            position_ = after;
            return first;
        }
        auto chain = std::make_shared<Expr>();
        chain->kind = kind;
        auto add = [&](ExprPtr operand, std::size_t at) -> Parsed<bool> {
            if (!is_testable(*operand))
                return fail(at, fmt::format("the operands of '{}' must be tests or comparisons", op));
            chain->operands.push_back(as_test(std::move(operand)));
            return true;
        };
        TRY(add(std::move(first), operand_start));
        while (true) {
            skip_blanks();
            operand_start = position_;
            TRY(add(TRY((this->*parse_operand)()), operand_start));
            after = position_;
            skip_blanks();
            if (!consume(op)) {
                position_ = after;
                return ExprPtr(std::move(chain));
            }
        }
    }

    Parsed<ExprPtr> parse_basic() {
        const std::size_t start = position_;
        if (consume('!')) {
            skip_blanks();
            const std::size_t operand_start = position_;
            ExprPtr operand;
            // '!' takes either a parenthesised group or a single operand that is a test, as in
            // !@.a or !match(@,'x'); !1 fails.
            if (peek() == '(') {
                operand = TRY(parse_parenthesized());
            } else {
                operand = TRY(parse_operand());
                if (!is_testable(*operand))
                    return fail(operand_start, "'!' must be followed by a query, a test function or '('");
            }
            auto negation = std::make_shared<Expr>();
            negation->kind = Expr::Kind::Not;
            negation->operands.push_back(as_test(std::move(operand)));
            return ExprPtr(std::move(negation));
        }
        if (peek() == '(') return parse_parenthesized();

        auto left = TRY(parse_operand());
        const std::size_t after_left = position_;
        skip_blanks();
        const auto op = parse_comparison_op();
        if (!op) {
            position_ = after_left;
            // Without an operator the bare operand is returned, and parse_chain or the filter
            // decides whether it may stand as a test.
            return left;
        }
        skip_blanks();
        const std::size_t right_start = position_;
        auto right = TRY(parse_operand());
        // Both sides are checked only after the right side has been parsed, so syntax errors in it
        // are reported first. @.* == 1, for example, fails at the left side.
        if (!is_comparable(*left)) return fail(start, comparable_complaint(*left));
        if (!is_comparable(*right)) return fail(right_start, comparable_complaint(*right));
        auto comparison = std::make_shared<Expr>();
        comparison->kind = Expr::Kind::Compare;
        comparison->op = *op;
        comparison->operands = {std::move(left), std::move(right)};
        return ExprPtr(std::move(comparison));
    }

    static std::string comparable_complaint(const Expr& expr) {
        if (expr.kind == Expr::Kind::Query)
            return "only a query that selects at most one node can be compared";
        return "a function that does not return a value cannot be compared";
    }

    std::optional<CompareOp> parse_comparison_op() {
        // Two-character operators are tried before '<' and '>' so that '<=' is not read as '<'
        // followed by '='.
        if (consume("==")) return CompareOp::Equal;
        if (consume("!=")) return CompareOp::NotEqual;
        if (consume("<=")) return CompareOp::LessEqual;
        if (consume(">=")) return CompareOp::GreaterEqual;
        if (consume('<')) return CompareOp::Less;
        if (consume('>')) return CompareOp::Greater;
        return std::nullopt;
    }

    Parsed<ExprPtr> parse_parenthesized() {
        ++position_;  // '('
        skip_blanks();
        const std::size_t start = position_;
        auto inner = TRY(parse_logical());
        if (!is_testable(*inner)) return fail(start, "parentheses must hold a test or a comparison");
        skip_blanks();
        if (!consume(')')) return fail(position_, expected_but("')'"));
        // For example (@.a) becomes Exists(@.a).
        return as_test(std::move(inner));
    }

    // A query, a literal or a function call; its use is checked by the caller.
    Parsed<ExprPtr> parse_operand() {
        const char c = peek();
        if (c == '@' || c == '$') {
            ++position_;
            auto expr = std::make_shared<Expr>();
            expr->kind = Expr::Kind::Query;
            // A query here may have zero segments, so @ alone names the current node.
            expr->query = TRY(parse_segments(c == '@' ? QueryStart::Current : QueryStart::Root));
            return ExprPtr(std::move(expr));
        }
        if (c == '\'' || c == '"') return literal(platform::Json(TRY(parse_string())));
        if (c == '-' || is_digit(c)) return parse_number();
        if (is_lower_alpha(c)) {
            // Names are lowercase letters, digits and '_'. A name directly followed by '(' is a
            // call, so a blank before the '(' makes it an unknown name instead.
            const std::size_t start = position_;
            while (is_lower_alpha(peek()) || is_digit(peek()) || peek() == '_') ++position_;
            const std::string_view word = text_.substr(start, position_ - start);
            if (peek() == '(') return parse_call(word, start);
            if (word == "true") return literal(platform::Json(true));
            if (word == "false") return literal(platform::Json(false));
            if (word == "null") return literal(platform::Json(nullptr));
            // Any other word, such as nul, is refused.
            return fail(start, fmt::format("unknown name '{}'", word));
        }
        return fail(position_, expected_but("a query, a literal or a function call"));
    }

    static ExprPtr literal(platform::Json value) {
        auto expr = std::make_shared<Expr>();
        expr->kind = Expr::Kind::Literal;
        expr->literal = std::move(value);
        return expr;
    }

    Parsed<ExprPtr> parse_number() {
        const std::size_t start = position_;
        consume('-');
        if (peek() == '0') {
            ++position_;
            // The same number grammar as JSON: no leading zeros, digits on both sides of '.', and
            // an exponent with an optional sign.
            if (is_digit(peek())) return fail(start, "numbers must not have leading zeros");
        } else if (is_digit(peek())) {
            while (is_digit(peek())) ++position_;
        } else {
            return fail(position_, expected_but("a digit"));
        }
        bool integral = true;
        if (consume('.')) {
            integral = false;
            if (!is_digit(peek())) return fail(position_, expected_but("a digit after '.'"));
            while (is_digit(peek())) ++position_;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++position_;
            if (peek() == '+' || peek() == '-') ++position_;
            if (!is_digit(peek())) return fail(position_, expected_but("a digit in the exponent"));
            while (is_digit(peek())) ++position_;
        }
        const std::string number(text_.substr(start, position_ - start));
        // Integers stay exact as far as a JSON document's own integers go.
        if (integral) {
            // 10 stays an int64 and 18446744073709551615 a uint64. 1.0, 1e2 and integers beyond
            // uint64 become doubles through strtod.
            if (const auto value = whole_number<std::int64_t>(number)) return literal(platform::Json(*value));
            if (const auto value = whole_number<std::uint64_t>(number))
                return literal(platform::Json(*value));
        }
        return literal(platform::Json(std::strtod(number.c_str(), nullptr)));
    }

    Parsed<ExprPtr> parse_call(std::string_view name, std::size_t start) {
        // An unknown name fails before any of its arguments are read.
        const Signature* signature = nullptr;
        for (const auto& candidate : signatures())
            if (candidate.name == name) signature = &candidate;
        if (!signature) return fail(start, fmt::format("unknown function '{}'", name));

        ++position_;  // '('
        skip_blanks();
        std::vector<std::pair<ExprPtr, std::size_t>> arguments;
        // A ')' right after '(' means no arguments, which the arity check below then judges.
        if (!consume(')')) {
            while (true) {
                skip_blanks();
                const std::size_t argument_start = position_;
                // Arguments go through parse_logical, so they count toward the nesting limit and
                // may be any expression. check_argument then judges them by parameter type.
                arguments.emplace_back(TRY(parse_logical()), argument_start);
                skip_blanks();
                if (consume(',')) continue;
                if (consume(')')) break;
                return fail(position_, expected_but("',' or ')'"));
            }
        }
        // Produces messages such as "length() takes 1 argument" or "match() takes 2 arguments".
        if (arguments.size() != signature->parameters.size())
            return fail(start, fmt::format("{}() takes {} argument{}", name, signature->parameters.size(),
                                           signature->parameters.size() == 1 ? "" : "s"));

        auto call = std::make_shared<Expr>();
        call->kind = Expr::Kind::Call;
        call->function = signature->function;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            auto& [argument, at] = arguments[i];
            call->operands.push_back(
                TRY(check_argument(std::move(argument), signature->parameters[i], name, i, at)));
        }
        if (call->function == Function::Match || call->function == Function::Search) {
            const Expr& pattern = *call->operands[1];
            // Only a literal pattern is compiled here, and a query or call pattern is left to the
            // evaluator. A non-string literal marks the pattern literal but leaves it null, as
            // does an invalid one, so the test is false.
            if (pattern.kind == Expr::Kind::Literal) {
                call->pattern_is_literal = true;
                if (pattern.literal.is_string())
                    call->pattern = compile_iregexp(pattern.literal.get_ref<const std::string&>());
            }
        }
        return ExprPtr(std::move(call));
    }

    Parsed<ExprPtr> check_argument(ExprPtr argument, ExprType parameter, std::string_view name,
                                   std::size_t index, std::size_t at) {
        const auto complain = [&](std::string_view what) {
            return fail(at, fmt::format("argument {} of {}() must be {}", index + 1, name, what));
        };
        switch (parameter) {
            case ExprType::Value:
                // A value parameter takes the same operands a comparison does.
                if (!is_comparable(*argument))
                    return complain("a value (a literal, a singular query or a value function)");
                return argument;
            case ExprType::Nodes:
                // Any query qualifies, singular or not, since only Query expressions have the
                // Nodes type.
                if (argument->type() != ExprType::Nodes) return complain("a query");
                return argument;
            case ExprType::Logical:
                if (!is_testable(*argument)) return complain("a test or a comparison");
                return as_test(std::move(argument));
        }
        return argument;
    }

    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

bool Query::singular() const {
    for (const auto& segment : segments) {
        // Descendant segments, unions, wildcards, slices and filters each make a query
        // non-singular. A query with no segments, like $ or @, is singular.
        if (segment.kind != SegmentKind::Child || segment.selectors.size() != 1) return false;
        const auto& selector = segment.selectors.front();
        if (!std::holds_alternative<NameSelector>(selector) &&
            !std::holds_alternative<IndexSelector>(selector))
            return false;
    }
    return true;
}

ExprType Expr::type() const {
    switch (kind) {
        case Kind::Literal:
            return ExprType::Value;
        case Kind::Query:
            return ExprType::Nodes;
        case Kind::Call:
            return function == Function::Match || function == Function::Search ? ExprType::Logical
                                                                               : ExprType::Value;
        default:
            // Exists, Not, And, Or and Compare are logical.
            return ExprType::Logical;
    }
}

error::expected<Query, std::string> parse_query(std::string_view text) {
    auto parsed = Parser(text).parse();
    // For example "at position 0: a query must start with '$'".
    if (!parsed)
        return error::unexpected(
            fmt::format("at position {}: {}", parsed.error().position, parsed.error().reason));
    return std::move(*parsed);
}

}  // namespace vexmoor::extractors::jsonpath
