#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <re2/re2.h>

#include "platform/json.hpp"

// The tree a JSONPath query compiles into. It is built once by the parser,
// which has already checked every type rule, so the evaluator never meets an
// ill-formed tree.
namespace vexmoor::extractors::jsonpath {

struct Expr;

struct NameSelector {
    std::string name;
};

struct WildcardSelector {};

struct IndexSelector {
    std::int64_t index = 0;
};

struct SliceSelector {
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
    std::int64_t step = 1;
};

struct FilterSelector {
    std::shared_ptr<const Expr> condition;
};

using Selector = std::variant<NameSelector, WildcardSelector, IndexSelector, SliceSelector, FilterSelector>;

enum class SegmentKind { Child, Descendant };

struct Segment {
    SegmentKind kind = SegmentKind::Child;
    std::vector<Selector> selectors;
};

// `$` starts at the document, `@` at the node a filter is looking at.
enum class QueryStart { Root, Current };

struct Query {
    QueryStart start = QueryStart::Root;
    std::vector<Segment> segments;

    // At most one node: only child segments, each a single name or index.
    bool singular() const;
};

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

enum class Function { Length, Count, Match, Search, Value };

// What an expression yields, as the function type system sees it.
enum class ExprType { Value, Logical, Nodes };

struct Expr {
    enum class Kind {
        Literal,  // a JSON value written in the query
        Query,    // a relative or absolute query
        Call,     // a function extension
        Exists,   // a query or node-list call used as a test
        Not,
        And,
        Or,
        Compare,
    };

    Kind kind = Kind::Literal;
    platform::Json literal;
    Query query;
    Function function = Function::Length;
    CompareOp op = CompareOp::Equal;
    std::vector<std::shared_ptr<const Expr>> operands;
    // match() and search() with a literal pattern compile it once; null when
    // the pattern is dynamic or is not a valid regular expression.
    std::shared_ptr<const re2::RE2> pattern;
    bool pattern_is_literal = false;

    ExprType type() const;
};

}  // namespace vexmoor::extractors::jsonpath
