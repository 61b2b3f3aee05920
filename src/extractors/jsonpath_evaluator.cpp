#include "extractors/jsonpath_evaluator.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "extractors/iregexp.hpp"

namespace vexmoor::extractors::jsonpath {

namespace {

using platform::Json;

// A comparable's outcome: a node or computed value, or nothing at all (an
// empty singular query, a function without a result).
class Value {
public:
    Value() = default;
    explicit Value(const Json* node) : node_(node) {}
    explicit Value(Json computed) : computed_(std::move(computed)) {}

    const Json* get() const { return computed_ ? &*computed_ : node_; }

private:
    const Json* node_ = nullptr;
    std::optional<Json> computed_;
};

// Numbers compare by value whatever their kind; long double holds every
// 64-bit integer and every double exactly.
long double numeric(const Json& number) {
    switch (number.type()) {
        case Json::value_t::number_integer: return static_cast<long double>(number.get<std::int64_t>());
        case Json::value_t::number_unsigned: return static_cast<long double>(number.get<std::uint64_t>());
        default: return static_cast<long double>(number.get<double>());
    }
}

bool same_scalar(const Json& left, const Json& right) {
    if (left.is_number() && right.is_number()) return numeric(left) == numeric(right);
    if (left.type() != right.type()) return false;
    switch (left.type()) {
        case Json::value_t::null: return true;
        case Json::value_t::boolean: return left.get<bool>() == right.get<bool>();
        case Json::value_t::string: return left.get_ref<const std::string&>() == right.get_ref<const std::string&>();
        default: return true;  // containers: their sizes and members are checked by the caller
    }
}

// Deep equality with numbers by value, walking with an explicit stack.
bool deep_equal(const Json& left, const Json& right) {
    std::vector<std::pair<const Json*, const Json*>> pending{{&left, &right}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (!same_scalar(*a, *b)) return false;
        if (a->is_array()) {
            if (a->size() != b->size()) return false;
            for (std::size_t i = 0; i < a->size(); ++i) pending.emplace_back(&(*a)[i], &(*b)[i]);
        } else if (a->is_object()) {
            if (a->size() != b->size()) return false;
            for (auto x = a->begin(), y = b->begin(); x != a->end(); ++x, ++y) {
                if (x.key() != y.key()) return false;
                pending.emplace_back(&x.value(), &y.value());
            }
        }
    }
    return true;
}

bool values_equal(const Json* left, const Json* right) {
    if (!left || !right) return !left && !right;
    return deep_equal(*left, *right);
}

bool values_less(const Json* left, const Json* right) {
    if (!left || !right) return false;
    if (left->is_number() && right->is_number()) return numeric(*left) < numeric(*right);
    // UTF-8 byte order is code point order.
    if (left->is_string() && right->is_string())
        return left->get_ref<const std::string&>() < right->get_ref<const std::string&>();
    return false;
}

bool compare(CompareOp op, const Json* left, const Json* right) {
    switch (op) {
        case CompareOp::Equal: return values_equal(left, right);
        case CompareOp::NotEqual: return !values_equal(left, right);
        case CompareOp::Less: return values_less(left, right);
        case CompareOp::LessEqual: return values_less(left, right) || values_equal(left, right);
        case CompareOp::Greater: return values_less(right, left);
        case CompareOp::GreaterEqual: return values_less(right, left) || values_equal(left, right);
    }
    return false;
}

std::size_t code_points(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::int64_t normalized_index(std::int64_t index, std::int64_t length) { return index >= 0 ? index : length + index; }

void select_slice(const SliceSelector& slice, const Json& array, NodeList& out) {
    const auto length = static_cast<std::int64_t>(array.size());
    const std::int64_t step = slice.step;
    if (step == 0) return;
    if (step > 0) {
        const auto bound = [&](std::int64_t i) { return std::clamp(normalized_index(i, length), std::int64_t{0}, length); };
        const std::int64_t lower = bound(slice.start.value_or(0));
        const std::int64_t upper = bound(slice.end.value_or(length));
        for (std::int64_t i = lower; i < upper; i += step) out.push_back(&array[static_cast<std::size_t>(i)]);
    } else {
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
    explicit Evaluator(const Json& root) : root_(root) {}

    NodeList run(const Query& query, const Json& current) const {
        NodeList nodes{query.start == QueryStart::Root ? &root_ : &current};
        NodeList next;
        for (const auto& segment : query.segments) {
            next.clear();
            for (const Json* node : nodes) apply_segment(segment, *node, next);
            nodes.swap(next);
            if (nodes.empty()) break;
        }
        return nodes;
    }

private:
    void apply_segment(const Segment& segment, const Json& node, NodeList& out) const {
        if (segment.kind == SegmentKind::Child) {
            apply_selectors(segment.selectors, node, out);
            return;
        }
        // Pre-order: each node before its descendants, arrays in order,
        // objects in key order.
        std::vector<const Json*> pending{&node};
        while (!pending.empty()) {
            const Json* visited = pending.back();
            pending.pop_back();
            apply_selectors(segment.selectors, *visited, out);
            if (visited->is_structured())
                for (auto child = visited->crbegin(); child != visited->crend(); ++child) pending.push_back(&*child);
        }
    }

    void apply_selectors(const std::vector<Selector>& selectors, const Json& node, NodeList& out) const {
        for (const auto& selector : selectors)
            std::visit([&](const auto& chosen) { apply(chosen, node, out); }, selector);
    }

    void apply(const NameSelector& selector, const Json& node, NodeList& out) const {
        if (!node.is_object()) return;
        const auto member = node.find(selector.name);
        if (member != node.end()) out.push_back(&*member);
    }

    void apply(const WildcardSelector&, const Json& node, NodeList& out) const {
        if (!node.is_structured()) return;
        for (const auto& child : node) out.push_back(&child);
    }

    void apply(const IndexSelector& selector, const Json& node, NodeList& out) const {
        if (const Json* element = element_at(node, selector.index)) out.push_back(element);
    }

    void apply(const SliceSelector& selector, const Json& node, NodeList& out) const {
        if (node.is_array()) select_slice(selector, node, out);
    }

    void apply(const FilterSelector& selector, const Json& node, NodeList& out) const {
        if (!node.is_structured()) return;
        for (const auto& child : node)
            if (test(*selector.condition, child)) out.push_back(&child);
    }

    static const Json* element_at(const Json& node, std::int64_t index) {
        if (!node.is_array()) return nullptr;
        const auto length = static_cast<std::int64_t>(node.size());
        const std::int64_t position = normalized_index(index, length);
        if (position < 0 || position >= length) return nullptr;
        return &node[static_cast<std::size_t>(position)];
    }

    // A singular query needs no node lists: follow it step by step.
    const Json* resolve_singular(const Query& query, const Json& current) const {
        const Json* node = query.start == QueryStart::Root ? &root_ : &current;
        for (const auto& segment : query.segments) {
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

    bool test(const Expr& expr, const Json& current) const {
        switch (expr.kind) {
            case Expr::Kind::Exists: return exists(*expr.operands.front(), current);
            case Expr::Kind::Query: return exists(expr, current);
            case Expr::Kind::Not: return !test(*expr.operands.front(), current);
            case Expr::Kind::And:
                return std::all_of(expr.operands.begin(), expr.operands.end(),
                                   [&](const auto& operand) { return test(*operand, current); });
            case Expr::Kind::Or:
                return std::any_of(expr.operands.begin(), expr.operands.end(),
                                   [&](const auto& operand) { return test(*operand, current); });
            case Expr::Kind::Compare: {
                const Value left = value(*expr.operands[0], current);
                const Value right = value(*expr.operands[1], current);
                return compare(expr.op, left.get(), right.get());
            }
            case Expr::Kind::Call: return regex_test(expr, current);
            case Expr::Kind::Literal: return false;
        }
        return false;
    }

    bool exists(const Expr& query_expr, const Json& current) const {
        const Query& query = query_expr.query;
        if (query.singular()) return resolve_singular(query, current) != nullptr;
        return !run(query, current).empty();
    }

    bool regex_test(const Expr& call, const Json& current) const {
        const Value subject = value(*call.operands[0], current);
        if (!subject.get() || !subject.get()->is_string()) return false;
        std::shared_ptr<const re2::RE2> pattern = call.pattern;
        if (!call.pattern_is_literal) {
            const Value dynamic = value(*call.operands[1], current);
            if (dynamic.get() && dynamic.get()->is_string())
                pattern = compile_iregexp(dynamic.get()->get_ref<const std::string&>());
        }
        if (!pattern) return false;
        const auto& text = subject.get()->get_ref<const std::string&>();
        return call.function == Function::Match ? re2::RE2::FullMatch(text, *pattern)
                                                : re2::RE2::PartialMatch(text, *pattern);
    }

    Value value(const Expr& expr, const Json& current) const {
        switch (expr.kind) {
            case Expr::Kind::Literal: return Value(&expr.literal);
            case Expr::Kind::Query: return Value(resolve_singular(expr.query, current));
            case Expr::Kind::Call: return call_value(expr, current);
            default: return Value();
        }
    }

    Value call_value(const Expr& call, const Json& current) const {
        switch (call.function) {
            case Function::Length: {
                const Value argument = value(*call.operands.front(), current);
                const Json* subject = argument.get();
                if (!subject) return Value();
                if (subject->is_string()) return Value(Json(code_points(subject->get_ref<const std::string&>())));
                if (subject->is_structured()) return Value(Json(subject->size()));
                return Value();
            }
            case Function::Count: return Value(Json(run(call.operands.front()->query, current).size()));
            case Function::Value: {
                const NodeList nodes = run(call.operands.front()->query, current);
                return nodes.size() == 1 ? Value(nodes.front()) : Value();
            }
            case Function::Match:
            case Function::Search: return Value();
        }
        return Value();
    }

    const Json& root_;
};

}  // namespace

NodeList select_nodes(const Query& query, const platform::Json& root) { return Evaluator(root).run(query, root); }

}  // namespace vexmoor::extractors::jsonpath
