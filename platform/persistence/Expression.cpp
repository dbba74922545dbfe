/*
 * Builds expression trees and evaluates them against an object. The factories check names,
 * argument counts and null children up front, so evaluation can index the arguments without
 * checking again. expressionValueWithObject walks the tree recursively, computing a function's
 * arguments before passing them to collectionFunction or binaryFunction. Arithmetic stays in
 * 64-bit integers while it fits and moves to double otherwise; operands that cannot be computed
 * with give none rather than an error.
 */
#include "platform/persistence/Expression.h"

#include "platform/foundation/Exception.h"
#include "platform/persistence/PredicateFormatting.h"
#include "platform/runtime/KeyValueCoding.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

namespace pf {

namespace {

    enum class Arity { Collection, Binary };

    struct FunctionInfo {
        const char* name;
        Arity arity;
    };

    constexpr FunctionInfo functions[] = {
        { "max:", Arity::Collection },
        { "min:", Arity::Collection },
        { "sum:", Arity::Collection },
        { "count:", Arity::Collection },
        { "average:", Arity::Collection },
        { "add:to:", Arity::Binary },
        { "from:subtract:", Arity::Binary },
        { "multiply:by:", Arity::Binary },
        { "divide:by:", Arity::Binary },
        { "modulus:by:", Arity::Binary },
    };

    // Names must match exactly, colons included; null means there is no such function.
    const FunctionInfo* functionNamed(const String& name)
    {
        for (auto& info : functions) {
            if (name == info.name)
                return &info;
        }
        return nullptr;
    }

    // Lets collection functions accept any value: none counts as an empty collection and a single
    // value as a collection of one, so "count:" of 5 is 1.
    std::vector<Value> elementsOf(const Value& value)
    {
        if (value.isArray())
            return value.arrayValue();
        if (value.isSet())
            return value.setValue().values();
        if (value.isNoneOrNull())
            return {};
        return { value };
    }

    // Tells whether int64Value() can represent the value exactly. Unsigned values above INT64_MAX
    // do not qualify and are computed as doubles.
    bool isIntegral(const Value& value)
    {
        return value.isBool() || value.kind() == Value::Kind::Int64
            || (value.kind() == Value::Kind::UInt64 && value.uint64Value() <= INT64_MAX);
    }

    Value collectionFunction(const String& name, const Value& argument)
    {
        auto elements = elementsOf(argument);
        // Counted before empty elements are removed, so [1, 2, none] counts 3, although its sum is
        // 3 and its average 1.5.
        if (name == "count:")
            return Value(static_cast<unsigned long long>(elements.size()));
        std::vector<Value> values;
        for (auto& element : elements) {
            if (!element.isNoneOrNull())
                values.push_back(element);
        }
        if (name == "max:" || name == "min:") {
            const Value* best = nullptr;
            for (auto& value : values) {
                // The first value only becomes the starting point. After that just a strictly
                // better one replaces it, so the earliest of equal values wins.
                auto order = best ? value.compare(*best) : OrderedSame;
                if (!best || (name == "max:" ? order == OrderedDescending : order == OrderedAscending))
                    best = &value;
            }
            return best ? *best : Value();
        }
        // sum: and average: over the numbers.
        int64_t integerSum = 0;
        // Both sums run side by side, so the double total is complete whenever the integer one has
        // to be given up: [1, 2.5] gives 3.5.
        double doubleSum = 0;
        bool integral = true;
        size_t count = 0;
        for (auto& value : values) {
            if (!value.isNumber())
                continue;
            ++count;
            doubleSum += value.doubleValue();
            // Once a value is not integral or the sum overflows, integerSum is no longer
            // meaningful; the flag stays false and keeps it from being added to or returned.
            if (integral && (!isIntegral(value) || __builtin_add_overflow(integerSum, value.int64Value(), &integerSum)))
                integral = false;
        }
        if (name == "average:")
            return count ? Value(doubleSum / static_cast<double>(count)) : Value();
        // With no numbers the sum is the integer 0, whereas the average above is none.
        return integral ? Value(static_cast<long long>(integerSum)) : Value(doubleSum);
    }

    Value binaryFunction(const String& name, const Value& a, const Value& b)
    {
        if (!a.isNumber() || !b.isNumber())
            return {};
        // Integers are tried first because doubles lose exactness above 2^53. An overflowing
        // result falls through to the double arithmetic below.
        if (isIntegral(a) && isIntegral(b)) {
            int64_t x = a.int64Value(), y = b.int64Value(), result = 0;
            bool overflow = false;
            if (name == "add:to:")
                overflow = __builtin_add_overflow(x, y, &result);
            else if (name == "from:subtract:")
                overflow = __builtin_sub_overflow(x, y, &result);
            else if (name == "multiply:by:")
                overflow = __builtin_mul_overflow(x, y, &result);
            else if (name == "modulus:by:") {
                if (y == 0)
                    return {};
                // INT64_MIN % -1 overflows in C++, and the remainder by -1 is 0 for every x.
                // Otherwise the sign follows x: -7 by 3 gives -1.
                result = (y == -1) ? 0 : x % y;
            } else // divide:by: answers a double, as division does.
                return y == 0 ? Value() : Value(static_cast<double>(x) / static_cast<double>(y));
            if (!overflow)
                return Value(static_cast<long long>(result));
        }
        double x = a.doubleValue(), y = b.doubleValue();
        if (name == "add:to:")
            return x + y;
        if (name == "from:subtract:")
            return x - y;
        if (name == "multiply:by:")
            return x * y;
        // Only division and modulus are left here, and neither has an answer for a zero divisor.
        if (y == 0)
            return {};
        return name == "divide:by:" ? Value(x / y) : Value(std::fmod(x, y));
    }

}

ExpressionRef Expression::constantValue(const Value& value)
{
    auto expression = std::make_shared<Expression>(Token {}, Kind::ConstantValue);
    expression->m_constant = value;
    return expression;
}

ExpressionRef Expression::evaluatedObject()
{
    return std::make_shared<Expression>(Token {}, Kind::EvaluatedObject);
}

ExpressionRef Expression::keyPath(const String& keyPath)
{
    if (keyPath.isEmpty())
        Exception::raise(InvalidArgumentException, "empty key path");
    // Expressions are immutable, and a library's predicates read the same few keys over and over (thousands of
    // per-show predicates each hold a dozen): one expression per key path serves them all. The table is bounded,
    // so that key paths made from varying text cannot grow it without end.
    // Left to the end of the process: predicates may still be made while statics go.
    static auto* lock = new std::mutex;
    static auto* shared = new std::unordered_map<String, ExpressionRef>;
    constexpr size_t sharedLimit = 4096;
    // Held until return, so two threads asking for the same new path cannot both add an
    // expression, and the fields below are set before another thread can find it.
    std::lock_guard<std::mutex> locked(*lock);
    auto found = shared->find(keyPath);
    if (found != shared->end())
        return found->second;
    auto expression = std::make_shared<Expression>(Token {}, Kind::KeyPath);
    expression->m_keyPath = keyPath;
    expression->m_isSingleKey = keyPath.characters().find(u'.') == std::u16string::npos;
    // Nothing is ever removed. Once 4096 paths are stored, a new one gets its own unshared
    // expression on each call, so callers must not rely on equal paths giving the same pointer.
    if (shared->size() < sharedLimit)
        shared->emplace(keyPath, expression);
    return expression;
}

ExpressionRef Expression::function(const String& name, std::vector<ExpressionRef> arguments)
{
    auto* info = functionNamed(name);
    if (!info)
        Exception::raise(InvalidArgumentException, String("unknown function ") + name);
    // Evaluation tells the two groups of functions apart by argument count alone, so this check is
    // what keeps a function from reaching the wrong helper.
    size_t expected = info->arity == Arity::Binary ? 2 : 1;
    if (arguments.size() != expected)
        Exception::raise(InvalidArgumentException, String("wrong number of arguments for ") + name);
    for (auto& argument : arguments) {
        if (!argument)
            Exception::raise(InvalidArgumentException, String("missing argument for ") + name);
    }
    auto expression = std::make_shared<Expression>(Token {}, Kind::Function);
    expression->m_function = name;
    expression->m_arguments = std::move(arguments);
    return expression;
}

// An empty list is allowed and evaluates to an empty array.
ExpressionRef Expression::aggregate(std::vector<ExpressionRef> elements)
{
    for (auto& element : elements) {
        if (!element)
            Exception::raise(InvalidArgumentException, "missing aggregate element");
    }
    auto expression = std::make_shared<Expression>(Token {}, Kind::Aggregate);
    expression->m_arguments = std::move(elements);
    return expression;
}

Value Expression::expressionValueWithObject(const Value& object) const
{
    switch (m_kind) {
    case Kind::ConstantValue:
        return m_constant;
    case Kind::EvaluatedObject:
        return object;
    case Kind::KeyPath:
        return valueForKeyPath(object, m_keyPath);
    case Kind::Aggregate: {
        Array values;
        for (auto& element : m_arguments)
            values.push_back(element->expressionValueWithObject(object));
        return values;
    }
    case Kind::Function:
        // An aggregate argument arrives here as an array, which is how a literal list can be given
        // to "max:" or "sum:".
        if (m_arguments.size() == 1)
            return collectionFunction(m_function, m_arguments[0]->expressionValueWithObject(object));
        return binaryFunction(m_function, m_arguments[0]->expressionValueWithObject(object),
            m_arguments[1]->expressionValueWithObject(object));
    }
    return {};
}

String Expression::description() const
{
    switch (m_kind) {
    case Kind::ConstantValue:
        return PredicateFormatting::literal(m_constant);
    case Kind::EvaluatedObject:
        return "SELF";
    case Kind::KeyPath:
        return PredicateFormatting::keyPath(m_keyPath);
    case Kind::Aggregate: {
        std::vector<String> parts;
        for (auto& element : m_arguments)
            parts.push_back(element->description());
        return String("{") + String::join(parts, ", ") + "}";
    }
    // The name is printed whole, with its colons, as in "max:(SELF)".
    case Kind::Function: {
        std::vector<String> parts;
        for (auto& argument : m_arguments)
            parts.push_back(argument->description());
        return m_function + "(" + String::join(parts, ", ") + ")";
    }
    }
    return {};
}

}
