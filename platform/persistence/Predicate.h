#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/Expression.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pf {

class Predicate;
using PredicateRef = std::shared_ptr<const Predicate>;

enum class PredicateOperatorType {
    LessThan,
    LessThanOrEqualTo,
    GreaterThan,
    GreaterThanOrEqualTo,
    EqualTo,
    NotEqualTo,
    Matches,
    Like,
    BeginsWith,
    EndsWith,
    In,
    Contains,
};

enum class ComparisonPredicateModifier { Direct, Any, All };

// Comparison options, combined as bits.
enum : uint32_t {
    CaseInsensitivePredicateOption = 1 << 0, // [c]
    DiacriticInsensitivePredicateOption = 1 << 1, // [d]
    NormalizedPredicateOption = 1 << 2, // [n]: the operands are already folded; compare literally
};

enum class CompoundPredicateType { Not, And, Or };

// An immutable condition over one object. Its meaning is its in-memory evaluation; the store's
// SQL translation (PredicateSQL.h) agrees with it or declines.
//
// Formats: "%K" (key, substituted as a key path, also inside one: "podcast.%K"), "%@" (any
// value), "%d"/"%i"/"%ld"/"%lld"/"%u"/"%lu"/"%llu" (integers), "%f"/"%g" (doubles); literals
// (numbers, 'single' or "double" quoted strings, YES/NO, TRUE/FALSE, NULL/nil), TRUEPREDICATE,
// FALSEPREDICATE, SELF, key paths, ANY/ALL, = == != <> < <= > >= IN CONTAINS LIKE BEGINSWITH
// ENDSWITH MATCHES with [c] [d] [cd] [n], NOT, AND/&&, OR/||, parentheses, and literal lists
// "(a, b)" or "{a, b}". Keywords are case-insensitive. A format error raises InvalidArgumentException naming
// the offending text.
class Predicate {
public:
    enum class Kind { True, False, Comparison, Compound };

    static PredicateRef truePredicate();
    static PredicateRef falsePredicate();
    static PredicateRef withValue(bool value) { return value ? truePredicate() : falsePredicate(); }

    static PredicateRef comparison(ExpressionRef left, ExpressionRef right, ComparisonPredicateModifier,
        PredicateOperatorType, uint32_t options = 0);
    // keyPath <op> value, the most common comparison built in code.
    static PredicateRef comparison(const String& keyPath, PredicateOperatorType, const Value&, uint32_t options = 0);

    static PredicateRef andPredicate(std::vector<PredicateRef> subpredicates);
    static PredicateRef orPredicate(std::vector<PredicateRef> subpredicates);
    static PredicateRef notPredicate(PredicateRef subpredicate);

    static PredicateRef withFormatArguments(const String& format, const std::vector<Value>& arguments);
    template <typename... Args> static PredicateRef withFormat(const String& format, Args&&... arguments)
    {
        return withFormatArguments(format, std::vector<Value> { Value(std::forward<Args>(arguments))... });
    }

    Kind kind() const { return m_kind; }

    // Comparison parts.
    const ExpressionRef& leftExpression() const { return m_left; }
    const ExpressionRef& rightExpression() const { return m_right; }
    PredicateOperatorType predicateOperatorType() const { return m_operator; }
    ComparisonPredicateModifier comparisonPredicateModifier() const { return m_modifier; }
    uint32_t options() const { return m_options; }

    // Compound parts.
    CompoundPredicateType compoundPredicateType() const { return m_compoundType; }
    const std::vector<PredicateRef>& subpredicates() const { return m_subpredicates; }

    // object: a key-value coding object (a managed object) held in a Value, a Dictionary, or a
    // plain value that SELF stands for.
    bool evaluate(const Value& object) const;

    // A format that parses back to an equivalent predicate; for logs.
    String predicateFormat() const;

    // Every key path the predicate reads, each once, sorted; std::nullopt when it reads the evaluated object itself
    // (SELF), whose every key may matter.
    std::optional<std::vector<String>> keyPathsRead() const;

    // Use the factory functions; public only for make_shared.
    struct Token { };
    Predicate(Token, Kind kind)
        : m_kind(kind)
    {
    }

private:
    static PredicateRef makeCompound(CompoundPredicateType, std::vector<PredicateRef>);

    Kind m_kind;
    ExpressionRef m_left;
    ExpressionRef m_right;
    PredicateOperatorType m_operator { PredicateOperatorType::EqualTo };
    ComparisonPredicateModifier m_modifier { ComparisonPredicateModifier::Direct };
    uint32_t m_options { 0 };
    CompoundPredicateType m_compoundType { CompoundPredicateType::And };
    std::vector<PredicateRef> m_subpredicates;
};

}
