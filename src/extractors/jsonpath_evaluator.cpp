/*
 * Evaluates a parsed JSONPath query against a document and produces pointers into it rather than
 * copies. run carries a node list through the segments in order, and each selector appends its
 * results. Filters call test on every child, which evaluates comparisons, existence tests and
 * function calls, running nested queries with the same Evaluator. Every unit of work is charged to
 * one step budget shared by the whole evaluation. Once the budget runs out each walk stops early
 * and select_nodes turns the outcome into an error. Absolute nested queries and patterns taken
 * from the document are cached per Evaluator.
 */
#include "extractors/jsonpath_evaluator.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "extractors/iregexp.hpp"

namespace vexmoor::extractors::jsonpath {

namespace {

using platform::Json;

// A comparable's outcome: a node or computed value, or nothing at all (an
// empty singular query, a function without a result).
class Value {
public:
    Value() = default;
    // Borrowed: points into the document or at a literal held in the query tree.
    explicit Value(const Json* node) : node_(node) {}
    // Owned: results that exist nowhere else, such as a count or a length.
    explicit Value(Json computed) : computed_(std::move(computed)) {}

    // A null result means Nothing, which compare treats as equal only to another Nothing.
    const Json* get() const { return computed_ ? &*computed_ : node_; }

private:
    const Json* node_ = nullptr;
    std::optional<Json> computed_;
};

// Numbers compare by value whatever their kind; long double holds every
// 64-bit integer and every double exactly.
long double numeric(const Json& number) {
    switch (number.type()) {
        case Json::value_t::number_integer:
            return static_cast<long double>(number.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return static_cast<long double>(number.get<std::uint64_t>());
        default:
            return static_cast<long double>(number.get<double>());
    }
}

// Numbers match across integer, unsigned and floating kinds, so 1 and 1.0 are equal; other kinds
// must agree exactly, and strings compare byte for byte.
bool same_scalar(const Json& left, const Json& right) {
    if (left.is_number() && right.is_number()) return numeric(left) == numeric(right);
    if (left.type() != right.type()) return false;
    switch (left.type()) {
        case Json::value_t::null:
            return true;
        case Json::value_t::boolean:
            return left.get<bool>() == right.get<bool>();
        case Json::value_t::string:
            return left.get_ref<const std::string&>() == right.get_ref<const std::string&>();
        default:
            return true;  // containers: their sizes and members are checked by the caller
    }
}

// Deep equality with numbers by value, walking with an explicit stack and
// paying `spend` for every pair of members it looks at.
template <typename Spend>
bool deep_equal(const Json& left, const Json& right, Spend& spend) {
    // Two scalars cost one step; otherwise each pair popped costs one, so comparing two arrays of
    // 1000 numbers costs 1001 steps. same_scalar on containers only checks that they share a type,
    // so an array never equals an object.
    if (!left.is_structured() || !right.is_structured()) return spend() && same_scalar(left, right);
    std::vector<std::pair<const Json*, const Json*>> pending{{&left, &right}};
    while (!pending.empty()) {
        if (!spend()) return false;
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (!same_scalar(*a, *b)) return false;
        if (a->is_array()) {
            // Sizes are checked before any children are pushed, so elements are paired by position
            // only when the counts agree.
            if (a->size() != b->size()) return false;
            for (std::size_t i = 0; i < a->size(); ++i) pending.emplace_back(&(*a)[i], &(*b)[i]);
        } else if (a->is_object()) {
            if (a->size() != b->size()) return false;
            // Members are paired by iteration position, and each position must carry the same key
            // on both sides.
            for (auto x = a->begin(), y = b->begin(); x != a->end(); ++x, ++y) {
                if (x.key() != y.key()) return false;
                pending.emplace_back(&x.value(), &y.value());
            }
        }
    }
    return true;
}

template <typename Spend>
bool values_equal(const Json* left, const Json* right, Spend& spend) {
    // Nothing equals only Nothing: an absent member compared with null is false, and two absent
    // members are equal.
    if (!left || !right) return !left && !right;
    return deep_equal(*left, *right, spend);
}

bool values_less(const Json* left, const Json* right) {
    // Nothing, and any pair other than two numbers or two strings, is neither less nor greater, so
    // 1 < "2" and "2" < 1 are both false.
    if (!left || !right) return false;
    if (left->is_number() && right->is_number()) return numeric(*left) < numeric(*right);
    // UTF-8 byte order is code point order.
    if (left->is_string() && right->is_string())
        return left->get_ref<const std::string&>() < right->get_ref<const std::string&>();
    return false;
}

template <typename Spend>
bool compare_values(CompareOp op, const Json* left, const Json* right, Spend& spend) {
    // Greater swaps the operands of less, and the "or equal" forms add equality. As a result two
    // absent values satisfy <= and >= while < and > fail.
    switch (op) {
        case CompareOp::Equal:
            return values_equal(left, right, spend);
        case CompareOp::NotEqual:
            return !values_equal(left, right, spend);
        case CompareOp::Less:
            return values_less(left, right);
        case CompareOp::LessEqual:
            return values_less(left, right) || values_equal(left, right, spend);
        case CompareOp::Greater:
            return values_less(right, left);
        case CompareOp::GreaterEqual:
            return values_less(right, left) || values_equal(left, right, spend);
    }
    return false;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which gives one per code
// point: "é" is two bytes but counts 1.
std::size_t code_points(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// -1 on a length-3 array gives 2. The result may still be out of range, and callers clamp or
// reject it.
std::int64_t normalized_index(std::int64_t index, std::int64_t length) {
    return index >= 0 ? index : length + index;
}

void select_slice(const SliceSelector& slice, const Json& array, NodeList& out) {
    const auto length = static_cast<std::int64_t>(array.size());
    const std::int64_t step = slice.step;
    // A step of zero selects nothing.
    if (step == 0) return;
    if (step > 0) {
        // Forward bounds clamp to [0, length]. On length 5, [1:4:2] gives lower 1 and upper 4 and
        // selects 1 and 3, while [-2:] starts at 3.
        const auto bound = [&](std::int64_t i) {
            return std::clamp(normalized_index(i, length), std::int64_t{0}, length);
        };
        const std::int64_t lower = bound(slice.start.value_or(0));
        const std::int64_t upper = bound(slice.end.value_or(length));
        for (std::int64_t i = lower; i < upper; i += step) out.push_back(&array[static_cast<std::size_t>(i)]);
    } else {
        // Backward bounds clamp to [-1, length-1] so that -1 can mean "before the first element".
        // The default end -length-1 normalises to -1, so on length 5 [::-1] walks 4, 3, 2, 1, 0.
        const auto bound = [&](std::int64_t i) {
            return std::clamp(normalized_index(i, length), std::int64_t{-1}, length - 1);
        };
        const std::int64_t upper = bound(slice.start.value_or(length - 1));
        const std::int64_t lower = bound(slice.end.value_or(-length - 1));
        for (std::int64_t i = upper; lower < i; i += step) out.push_back(&array[static_cast<std::size_t>(i)]);
    }
}

class Evaluator {
public:
    Evaluator(const Json& root, std::size_t max_steps) : root_(root), steps_left_(max_steps) {}

    // Each segment maps every node of the current list to its selections, appended in order, and a
    // node reached twice is listed twice. The loop stops early on an empty list or a spent budget,
    // and select_nodes then drops the partial list.
    NodeList run(const Query& query, const Json& current) {
        // For @-queries `current` is the filter's node; at the top level select_nodes passes the
        // root here too.
        NodeList nodes{query.start == QueryStart::Root ? &root_ : &current};
        NodeList next;
        for (const auto& segment : query.segments) {
            next.clear();
            for (const Json* node : nodes) {
                if (exhausted_) break;
                apply_segment(segment, *node, next);
            }
            nodes.swap(next);
            if (nodes.empty() || exhausted_) break;
        }
        return nodes;
    }

    bool exhausted() const { return exhausted_; }

private:
    // Every unit of work is paid for, so that a query whose cost explodes
    // (nested descendant filters, a document compared with itself at every
    // node) stops instead of running for hours. False once spent.
    bool spend(std::size_t steps = 1) {
        // An overdraft empties the budget instead of charging it in part, so every later charge of
        // one or more steps fails as well.
        if (steps > steps_left_) {
            steps_left_ = 0;
            exhausted_ = true;
            return false;
        }
        steps_left_ -= steps;
        return true;
    }

    void apply_segment(const Segment& segment, const Json& node, NodeList& out) {
        if (segment.kind == SegmentKind::Child) {
            apply_selectors(segment.selectors, node, out);
            return;
        }
        apply_to_descendants(segment.selectors, node, out);
    }

    // Pre-order: each node before its descendants, arrays in order, objects
    // in key order.
    void apply_to_descendants(const std::vector<Selector>& selectors, const Json& node, NodeList& out) {
        // Each visited node costs one step, and the callback returns false once the budget is
        // gone.
        platform::for_each_value(node, [&](const Json& visited, const std::string*) {
            if (!spend()) return false;
            apply_selectors(selectors, visited, out);
            return true;
        });
    }

    void apply_selectors(const std::vector<Selector>& selectors, const Json& node, NodeList& out) {
        for (const auto& selector : selectors)
            std::visit([&](const auto& chosen) { apply(chosen, node, out); }, selector);
    }

    void apply(const NameSelector& selector, const Json& node, NodeList& out) {
        // The step is charged even when the member is missing, so looking up a name on many
        // objects is never free.
        if (!node.is_object() || !spend()) return;
        const auto member = node.find(selector.name);
        if (member != node.end()) out.push_back(&*member);
    }

    void apply(const WildcardSelector&, const Json& node, NodeList& out) {
        // Charged by the number of children it will add, before adding any.
        if (!node.is_structured() || !spend(node.size())) return;
        for (const auto& child : node) out.push_back(&child);
    }

    // Paid like a name: repeated indices would otherwise multiply the node
    // list segment after segment for free.
    void apply(const IndexSelector& selector, const Json& node, NodeList& out) {
        if (!node.is_array() || !spend()) return;
        if (const Json* element = element_at(node, selector.index)) out.push_back(element);
    }

    void apply(const SliceSelector& selector, const Json& node, NodeList& out) {
        if (!node.is_array()) return;
        const std::size_t before = out.size();
        select_slice(selector, node, out);
        // Charged after selecting, by the count selected. An overdraft marks the budget exhausted,
        // which run checks.
        spend(out.size() - before);
    }

    void apply(const FilterSelector& selector, const Json& node, NodeList& out) {
        if (!node.is_structured()) return;
        for (const auto& child : node) {
            // One step per child tested, on top of whatever the condition itself spends.
            if (!spend()) return;
            if (test(*selector.condition, child)) out.push_back(&child);
        }
    }

    // A negative index counts from the end, and out of range yields nullptr: index -4 on length 3
    // normalises to -1 and gives null.
    static const Json* element_at(const Json& node, std::int64_t index) {
        if (!node.is_array()) return nullptr;
        const auto length = static_cast<std::int64_t>(node.size());
        const std::int64_t position = normalized_index(index, length);
        if (position < 0 || position >= length) return nullptr;
        return &node[static_cast<std::size_t>(position)];
    }

    // A singular query needs no node lists: follow it step by step.
    const Json* resolve_singular(const Query& query, const Json& current) {
        const Json* node = query.start == QueryStart::Root ? &root_ : &current;
        // The whole walk is paid up front, one step per segment, even when it ends early at a
        // missing member.
        if (!spend(query.segments.size())) return nullptr;
        for (const auto& segment : query.segments) {
            // Only front() is read because a singular query has exactly one name or index selector
            // per child segment; value() and exists() reach here only with such queries.
            const auto& selector = segment.selectors.front();
            if (const auto* name = std::get_if<NameSelector>(&selector)) {
                if (!node->is_object()) return nullptr;
                const auto member = node->find(name->name);
                if (member == node->end()) return nullptr;
                node = &*member;
            } else {
                node = element_at(*node, std::get<IndexSelector>(selector).index);
                if (!node) return nullptr;
            }
        }
        return node;
    }

    // The nodes of a query inside a filter. An absolute query gives the same
    // nodes wherever the filter is, so it is run once.
    // `holder` keeps the nodes of a relative query for the caller.
    const NodeList& nested_nodes(const Query& query, const Json& current, NodeList& holder) {
        if (query.start == QueryStart::Root) {
            // Keyed by the Query's address in the tree, which stays put for the whole evaluation,
            // so the first run's nodes are reused at every later filter position.
            const auto cached = absolute_results_.find(&query);
            if (cached != absolute_results_.end()) return cached->second;
            NodeList nodes = run(query, current);
            return absolute_results_[&query] = std::move(nodes);
        }
        // Relative queries depend on `current`, so they are rerun each time and returned through
        // the caller's holder, which must outlive the returned reference.
        holder = run(query, current);
        return holder;
    }

    bool test(const Expr& expr, const Json& current) {
        switch (expr.kind) {
            case Expr::Kind::Exists:
                // Exists wraps a node-list query, and the parser adds it through as_test.
                return exists(*expr.operands.front(), current);
            case Expr::Kind::Query:
                return exists(expr, current);
            case Expr::Kind::Not:
                return !test(*expr.operands.front(), current);
            case Expr::Kind::And:
                return std::all_of(expr.operands.begin(), expr.operands.end(),
                                   [&](const auto& operand) { return test(*operand, current); });
            case Expr::Kind::Or:
                return std::any_of(expr.operands.begin(), expr.operands.end(),
                                   [&](const auto& operand) { return test(*operand, current); });
            case Expr::Kind::Compare: {
                const Value left = value(*expr.operands[0], current);
                const Value right = value(*expr.operands[1], current);
                // Either side may be Nothing; values_equal and values_less decide how that
                // compares.
                return compare(expr.op, left.get(), right.get());
            }
            case Expr::Kind::Call:
                // Only match() and search() are logical calls. The other functions yield values,
                // which the parser does not accept as tests.
                return regex_test(expr, current);
            case Expr::Kind::Literal:
                // The parser refuses a bare literal as a filter.
                return false;
        }
        return false;
    }

    bool compare(CompareOp op, const Json* left, const Json* right) {
        // Adapts the member spend() to the callable that deep_equal charges once per pair.
        auto spend_one = [this] { return spend(); };
        return compare_values(op, left, right, spend_one);
    }

    bool exists(const Expr& query_expr, const Json& current) {
        const Query& query = query_expr.query;
        // A singular query skips building a node list. Any other query goes through nested_nodes,
        // so absolute ones are cached.
        if (query.singular()) return resolve_singular(query, current) != nullptr;
        NodeList holder;
        return !nested_nodes(query, current, holder).empty();
    }

    bool regex_test(const Expr& call, const Json& current) {
        const Value subject = value(*call.operands[0], current);
        // A subject that is Nothing or not a string makes the test false rather than an error.
        if (!subject.get() || !subject.get()->is_string()) return false;
        const re2::RE2* pattern = call.pattern.get();
        // A literal pattern was compiled by the parser. A literal that is not a string, or not a
        // valid pattern, left it null and the test is false.
        if (!call.pattern_is_literal) {
            const Value dynamic = value(*call.operands[1], current);
            if (!dynamic.get() || !dynamic.get()->is_string()) return false;
            pattern = dynamic_pattern(dynamic.get()->get_ref<const std::string&>());
        }
        if (!pattern) return false;
        const auto& text = subject.get()->get_ref<const std::string&>();
        // One step plus one per 64 bytes of subject: a 200-byte string costs 4.
        if (!spend(1 + text.size() / 64)) return false;
        // match() must cover the whole string, while search() accepts any substring.
        return call.function == Function::Match ? re2::RE2::FullMatch(text, *pattern)
                                                : re2::RE2::PartialMatch(text, *pattern);
    }

    // Patterns taken from the document are compiled once each.
    const re2::RE2* dynamic_pattern(const std::string& source) {
        const auto cached = patterns_.find(source);
        if (cached != patterns_.end()) return cached->second.get();
        // Compiling costs 1 plus the source length, charged only on first use. An invalid pattern
        // is stored as null, so it is not compiled again.
        if (!spend(1 + source.size())) return nullptr;
        return (patterns_[source] = compile_iregexp(source)).get();
    }

    Value value(const Expr& expr, const Json& current) {
        switch (expr.kind) {
            case Expr::Kind::Literal:
                // Points at the literal inside the tree, so nothing is copied.
                return Value(&expr.literal);
            case Expr::Kind::Query:
                // The parser only lets singular queries stand here, and a missing node becomes
                // Nothing.
                return Value(resolve_singular(expr.query, current));
            case Expr::Kind::Call:
                return call_value(expr, current);
            default:
                // Logical expressions have no value.
                return Value();
        }
    }

    Value call_value(const Expr& call, const Json& current) {
        switch (call.function) {
            case Function::Length: {
                const Value argument = value(*call.operands.front(), current);
                const Json* subject = argument.get();
                // length() of Nothing, or of a number, boolean or null, is Nothing.
                if (!subject) return Value();
                if (subject->is_string()) {
                    const auto& text = subject->get_ref<const std::string&>();
                    if (!spend(1 + text.size() / 64)) return Value();
                    return Value(Json(code_points(text)));
                }
                // Arrays give their element count and objects their member count, with no further
                // charge.
                if (subject->is_structured()) return Value(Json(subject->size()));
                return Value();
            }
            case Function::Count: {
                NodeList holder;
                // count() of a query that selects nothing is 0, not Nothing.
                return Value(Json(nested_nodes(call.operands.front()->query, current, holder).size()));
            }
            case Function::Value: {
                NodeList holder;
                const NodeList& nodes = nested_nodes(call.operands.front()->query, current, holder);
                // value() yields its node only when the query selects exactly one; zero or several
                // give Nothing.
                return nodes.size() == 1 ? Value(nodes.front()) : Value();
            }
            case Function::Match:
            case Function::Search:
                // match() and search() are logical, so the parser never places them where a value
                // is needed.
                return Value();
        }
        return Value();
    }

    const Json& root_;
    // The remaining budget; it drops only through spend.
    std::size_t steps_left_;
    // Set on the first overdraft and never cleared.
    bool exhausted_ = false;
    // Node lists of absolute nested queries, keyed by the query node's address.
    std::unordered_map<const Query*, NodeList> absolute_results_;
    // Compiled patterns taken from the document, keyed by source text, including null entries for
    // sources that failed.
    std::unordered_map<std::string, std::shared_ptr<const re2::RE2>> patterns_;
};

}  // namespace

error::expected<NodeList, std::string> select_nodes(const Query& query, const platform::Json& root,
                                                    std::size_t max_steps) {
    Evaluator evaluator(root, max_steps);
    // The root serves both as the document and as the starting node.
    NodeList nodes = evaluator.run(query, root);
    // Any nodes gathered before the budget ran out are dropped, and the caller sees only the
    // error.
    if (evaluator.exhausted())
        return error::unexpected(fmt::format(
            "evaluation stopped after {} steps: the query is too costly for this document", max_steps));
    return nodes;
}

}  // namespace vexmoor::extractors::jsonpath
