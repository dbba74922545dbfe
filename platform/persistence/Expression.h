#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace pf {

class Expression;
using ExpressionRef = std::shared_ptr<const Expression>;

// An immutable value-producing node of a predicate or of a dictionary fetch: a constant, the
// evaluated object itself (SELF), a key path, a function over other expressions, or an
// aggregate (a literal list).
class Expression {
public:
    enum class Kind { ConstantValue, EvaluatedObject, KeyPath, Function, Aggregate };

    static ExpressionRef constantValue(const Value&);
    static ExpressionRef evaluatedObject();
    static ExpressionRef keyPath(const String& keyPath);
    // Functions: "max:", "min:", "sum:", "count:", "average:" over one collection-valued
    // argument; "add:to:", "from:subtract:", "multiply:by:", "divide:by:", "modulus:by:" over
    // two numbers. An unknown name raises InvalidArgumentException.
    static ExpressionRef function(const String& name, std::vector<ExpressionRef> arguments);
    static ExpressionRef aggregate(std::vector<ExpressionRef> elements);

    Kind kind() const { return m_kind; }
    const Value& constant() const { return m_constant; } // ConstantValue
    const String& keyPathString() const { return m_keyPath; } // KeyPath
    // KeyPath of one key (no dot), and where its attribute stood in the entity it was last read from: a hint that
    // spares the look-up by name for object after object; the reader checks the name before it trusts it.
    bool isSingleKey() const { return m_isSingleKey; }
    std::atomic<uint32_t>& attributeIndexHint() const { return m_attributeIndexHint; }
    const String& functionName() const { return m_function; } // Function
    const std::vector<ExpressionRef>& arguments() const { return m_arguments; } // Function, Aggregate

    // The value for one object (a key-value coding object in a Value, a dictionary, or any value
    // for SELF). A key path that leads nowhere answers the none value; an aggregate answers an
    // array of its elements' values.
    Value expressionValueWithObject(const Value& object) const;

    String description() const;

    // Use the factory functions; public only for make_shared.
    struct Token { };
    Expression(Token, Kind kind)
        : m_kind(kind)
    {
    }

private:
    Kind m_kind;
    Value m_constant;
    String m_keyPath;
    bool m_isSingleKey { false };
    mutable std::atomic<uint32_t> m_attributeIndexHint { UINT32_MAX };
    String m_function;
    std::vector<ExpressionRef> m_arguments;
};

}
