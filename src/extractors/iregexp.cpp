/*
 * Translates a restricted regular-expression syntax into RE2 syntax and compiles the result.
 * Translator walks the pattern once, moving position_ forward and appending to out_. Each
 * construct either emits its RE2 form or fails, and any failure makes the whole translation return
 * nullopt. Groups become non-capturing, '.' excludes line breaks, literal characters are escaped,
 * and categories are limited to the letters category_letters allows. compile_iregexp returns
 * nullptr when either translation or RE2 compilation fails.
 */
#include "extractors/iregexp.hpp"

#include <cctype>
#include <string>

#include <fmt/format.h>

#include "platform/utf8.hpp"

namespace vexmoor::extractors {

namespace {

// Groups may nest this deep; RE2 refuses far less than its own limit anyway.
constexpr int max_group_depth = 100;

// Gives the second letters allowed after each major category letter; an unknown major letter gives
// an empty set, which category() treats as a failure, so \p{Lx} is rejected because x is not in
// "lmotu".
std::string_view category_letters(char major) {
    switch (major) {
        case 'L':
            return "lmotu";
        case 'M':
            return "cen";
        case 'N':
            return "dlo";
        case 'P':
            return "cdefios";
        case 'Z':
            return "lps";
        case 'S':
            return "ckmo";
        case 'C':
            return "cfno";
        default:
            return {};
    }
}

// Lists the characters that may follow a backslash: n, r and t stand for control characters, and
// the rest stand for themselves.
bool is_single_char_escape(char c) {
    return std::string_view("()*+-.?[\\]^{|}nrt").find(c) != std::string_view::npos;
}

// One character written so that RE2 reads it literally, inside or outside a
// bracket expression.
void append_literal(std::string& out, char32_t c) {
    // ASCII letters, digits and space are copied as they are, punctuation gets a backslash, and
    // any other ASCII character such as a control is written as a hex escape: a tab becomes \x{9}.
    // Non-ASCII characters go out as UTF-8 bytes, which RE2 reads by default.
    if (c < 0x80) {
        const auto ascii = static_cast<unsigned char>(c);
        if (std::isalnum(ascii) || c == ' ')
            out.push_back(static_cast<char>(c));
        else if (std::ispunct(ascii)) {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("\\x{{{:x}}}", static_cast<unsigned>(c));
        }
        return;
    }
    platform::append_utf8(out, c);
}

class Translator {
public:
    explicit Translator(std::string_view pattern) : pattern_(pattern) {}

    // quantifiable says whether the item just emitted can take a quantifier. It starts false and
    // is reset after '(', '|', an anchor and each quantifier, so "a**" fails: 'a' sets it, the
    // first '*' clears it, and the second '*' fails.
    std::optional<std::string> translate() {
        int depth = 0;
        bool quantifiable = false;
        while (position_ < pattern_.size()) {
            const char c = pattern_[position_];
            switch (c) {
                case '(':
                    // Counts the open groups, and more than max_group_depth of them fails.
                    if (++depth > max_group_depth) return std::nullopt;
                    // Groups are made non-capturing, so the translated pattern has no capture
                    // groups.
                    out_ += "(?:";
                    ++position_;
                    quantifiable = false;
                    break;
                case ')':
                    // The post-decrement test rejects a ')' with no open group, such as the one in
                    // "a)".
                    if (depth-- == 0) return std::nullopt;
                    out_ += ')';
                    ++position_;
                    quantifiable = true;
                    break;
                case '|':
                    out_ += '|';
                    ++position_;
                    quantifiable = false;
                    break;
                case '*':
                case '+':
                case '?':
                    if (!quantifiable) return std::nullopt;
                    out_ += c;
                    ++position_;
                    quantifiable = false;
                    break;
                case '{':
                    if (!quantifiable || !range_quantifier()) return std::nullopt;
                    quantifiable = false;
                    break;
                case '.':
                    // The dot matches any character except line feed and carriage return.
                    out_ += "[^\\n\\r]";
                    ++position_;
                    quantifiable = true;
                    break;
                case '[':
                    if (!bracket_expression()) return std::nullopt;
                    quantifiable = true;
                    break;
                case '\\':
                    if (!escape()) return std::nullopt;
                    quantifiable = true;
                    break;
                case '^':
                case '$':
                    // Anchors of the whole text, as in every common dialect;
                    // patterns written for other engines rely on it.
                    out_ += c;
                    ++position_;
                    quantifiable = false;
                    break;
                case ']':
                case '}':
                    // A stray ']' or '}' is an error, because the bracket and brace cases consume
                    // their own closers.
                    return std::nullopt;
                default: {
                    // Other bytes are decoded as UTF-8 so that a multi-byte character becomes one
                    // literal; invalid UTF-8 fails.
                    const auto decoded = platform::decode_utf8(pattern_, position_);
                    if (!decoded) return std::nullopt;
                    append_literal(out_, decoded->code_point);
                    position_ += decoded->length;
                    quantifiable = true;
                }
            }
        }
        // Any group still open at the end fails the pattern.
        if (depth != 0) return std::nullopt;
        return out_;
    }

private:
    // Returns '\0' beyond the end, so lookahead never reads outside the pattern.
    char peek(std::size_t ahead = 0) const {
        return position_ + ahead < pattern_.size() ? pattern_[position_ + ahead] : '\0';
    }

    // Appends a run of ASCII digits and reports whether there was at least one.
    bool digits(std::string& into) {
        const std::size_t start = position_;
        while (std::isdigit(static_cast<unsigned char>(peek()))) into += pattern_[position_++];
        return position_ > start;
    }

    // {n}, {n,} or {n,m}
    bool range_quantifier() {
        // The lower bound is required, so "{2,}" gives "{2,}" and "{,3}" fails at the first digits
        // call.
        std::string quantifier = "{";
        ++position_;
        if (!digits(quantifier)) return false;
        if (peek() == ',') {
            quantifier += ',';
            ++position_;
            digits(quantifier);
        }
        if (peek() != '}') return false;
        ++position_;
        out_ += quantifier + '}';
        return true;
    }

    // A backslash sequence: a single escaped character or a category.
    bool escape() {
        // A trailing backslash reads '\0' here, which is neither p nor P nor in the escape list,
        // so it fails.
        const char c = peek(1);
        if (c == 'p' || c == 'P') return category();
        if (!is_single_char_escape(c)) return false;
        position_ += 2;
        if (c == 'n')
            out_ += "\\n";
        else if (c == 'r')
            out_ += "\\r";
        else if (c == 't')
            out_ += "\\t";
        else
            append_literal(out_, static_cast<char32_t>(c));
        return true;
    }

    // \p{Lu}, \P{N} and the like.
    bool category() {
        // For "\p{Lu}", sign is 'p', the major letter is 'L', 'u' is in "lmotu" and '}' sits at
        // offset 5, so six characters are consumed and "\p{Lu}" is emitted. "\p{L}" consumes five.
        const char sign = peek(1);
        if (peek(2) != '{') return false;
        const char major = peek(3);
        const std::string_view minors = category_letters(major);
        if (minors.empty()) return false;
        std::string name(1, major);
        std::size_t length = 4;
        if (peek(4) != '}') {
            if (peek(4) == '\0' || minors.find(peek(4)) == std::string_view::npos) return false;
            name += peek(4);
            length = 5;
        }
        if (peek(length) != '}') return false;
        position_ += length + 1;
        out_ += fmt::format("\\{}{{{}}}", sign, name);
        return true;
    }

    // One member character of a bracket expression, escaped or not.
    std::optional<char32_t> class_character() {
        // Maps escapes to code points, while unescaped '-', '[' and ']' are left for
        // bracket_expression to handle or refuse.
        const char c = peek();
        if (c == '\\') {
            const char escaped = peek(1);
            if (!is_single_char_escape(escaped)) return std::nullopt;
            position_ += 2;
            if (escaped == 'n') return U'\n';
            if (escaped == 'r') return U'\r';
            if (escaped == 't') return U'\t';
            return static_cast<char32_t>(escaped);
        }
        if (c == '-' || c == '[' || c == ']') return std::nullopt;
        const auto decoded = platform::decode_utf8(pattern_, position_);
        if (!decoded) return std::nullopt;
        position_ += decoded->length;
        return decoded->code_point;
    }

    bool bracket_expression() {
        ++position_;  // '['
        out_ += '[';
        if (peek() == '^') {
            out_ += '^';
            ++position_;
        }
        bool first = true;
        while (true) {
            if (position_ >= pattern_.size()) return false;
            const char c = peek();
            if (c == ']') {
                // An empty class, "[]" or "[^]", fails.
                if (first) return false;
                ++position_;
                out_ += ']';
                return true;
            }
            if (c == '-') {
                // A dash is literal only first or last.
                if (!first && peek(1) != ']') return false;
                out_ += "\\-";
                ++position_;
                first = false;
                continue;
            }
            first = false;
            // Categories are allowed inside a class but cannot be the ends of a range.
            if (c == '\\' && (peek(1) == 'p' || peek(1) == 'P')) {
                if (!category()) return false;
                continue;
            }
            const auto low = class_character();
            if (!low) return false;
            append_literal(out_, *low);
            // A range needs a dash that is neither last in the class nor at the end of the
            // pattern: "[a-z]" gives low 'a' and high 'z', and "[z-a]" fails because high is below
            // low.
            if (peek() == '-' && peek(1) != ']' && position_ + 1 < pattern_.size()) {
                ++position_;
                const auto high = class_character();
                if (!high || *high < *low) return false;
                out_ += '-';
                append_literal(out_, *high);
            }
        }
    }

    std::string_view pattern_;
    std::size_t position_ = 0;
    std::string out_;
};

}  // namespace

// Each call uses a fresh Translator, since the translator keeps its position and output as state.
std::optional<std::string> iregexp_to_re2(std::string_view pattern) {
    return Translator(pattern).translate();
}

// RE2::Quiet keeps RE2 from logging errors; a pattern RE2 rejects gives nullptr like a failed
// translation, and success returns a shared pointer to the const compiled expression.
std::shared_ptr<const re2::RE2> compile_iregexp(std::string_view pattern) {
    const auto translated = iregexp_to_re2(pattern);
    if (!translated) return nullptr;
    auto compiled = std::make_shared<const re2::RE2>(*translated, re2::RE2::Quiet);
    if (!compiled->ok()) return nullptr;
    return compiled;
}

}  // namespace vexmoor::extractors
