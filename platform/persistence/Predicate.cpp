/*
 * Builds predicate trees, evaluates them against an object, writes them as format text and lists
 * the key paths they read. The factories refuse missing parts, so the code that walks a tree can
 * follow its children without null checks. Predicate::evaluate finds out once whether the object
 * is a managed one, evaluateOn walks the tree, and comparisons end in
 * PredicateEvaluation::compare, which chooses between equality, order, membership and text
 * matching. Values that have no order make an ordering comparison false instead of raising an
 * error.
 */
#include "platform/persistence/Predicate.h"

#include "platform/foundation/Exception.h"
#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectID.h"
#include "platform/persistence/PredicateEvaluation.h"
#include "platform/persistence/PredicateFormatting.h"
#include "platform/persistence/PredicateParser.h"
#include "platform/persistence/PredicateStringMatching.h"
#include "platform/runtime/KeyValueCoding.h"

#include <algorithm>
#include <cstring>
#include <unicode/ustring.h>

namespace pf {

PredicateRef Predicate::truePredicate()
{
    // Made on the first call, which C++ lets just one thread do, and then shared by the callers.
    static const PredicateRef predicate = std::make_shared<Predicate>(Token {}, Kind::True);
    return predicate;
}

PredicateRef Predicate::falsePredicate()
{
    static const PredicateRef predicate = std::make_shared<Predicate>(Token {}, Kind::False);
    return predicate;
}

PredicateRef Predicate::comparison(ExpressionRef left, ExpressionRef right, ComparisonPredicateModifier modifier,
    PredicateOperatorType type, uint32_t options)
{
    // Checked here because evaluateOn and predicateFormat dereference both sides without a test.
    if (!left || !right)
        Exception::raise(InvalidArgumentException, "a comparison needs two expressions");
    // Only a constant pattern can be checked at this point. One read through a key path is known
    // at evaluation, where a match that gives no answer counts as false.
    if (type == PredicateOperatorType::Matches && right->kind() == Expression::Kind::ConstantValue
        && right->constant().isString()
        && !PredicateStringMatching::isValidPattern(right->constant().stringValue().characters()))
        Exception::raise(
            InvalidArgumentException, String("invalid regular expression ") + right->constant().stringValue());
    auto predicate = std::make_shared<Predicate>(Token {}, Kind::Comparison);
    predicate->m_left = std::move(left);
    predicate->m_right = std::move(right);
    predicate->m_modifier = modifier;
    predicate->m_operator = type;
    // Other bits are dropped. predicateFormat opens a bracket whenever an option is set, so a bit
    // it has no letter for would print as "[]".
    predicate->m_options
        = options & (CaseInsensitivePredicateOption | DiacriticInsensitivePredicateOption | NormalizedPredicateOption);
    return predicate;
}

PredicateRef Predicate::comparison(
    const String& keyPath, PredicateOperatorType type, const Value& value, uint32_t options)
{
    return comparison(Expression::keyPath(keyPath), Expression::constantValue(value),
        ComparisonPredicateModifier::Direct, type, options);
}

PredicateRef Predicate::makeCompound(CompoundPredicateType type, std::vector<PredicateRef> subpredicates)
{
    // Null children are refused because the tree walks dereference them. An empty list is
    // accepted: such an And evaluates to true and such an Or to false.
    for (auto& subpredicate : subpredicates) {
        if (!subpredicate)
            Exception::raise(InvalidArgumentException, "a compound predicate needs every subpredicate");
    }
    auto predicate = std::make_shared<Predicate>(Token {}, Kind::Compound);
    predicate->m_compoundType = type;
    predicate->m_subpredicates = std::move(subpredicates);
    return predicate;
}

PredicateRef Predicate::andPredicate(std::vector<PredicateRef> subpredicates)
{
    return makeCompound(CompoundPredicateType::And, std::move(subpredicates));
}

PredicateRef Predicate::orPredicate(std::vector<PredicateRef> subpredicates)
{
    return makeCompound(CompoundPredicateType::Or, std::move(subpredicates));
}

PredicateRef Predicate::notPredicate(PredicateRef subpredicate)
{
    // Evaluation and formatting read just the front child of a Not, so it is given exactly one
    // here.
    return makeCompound(CompoundPredicateType::Not, { std::move(subpredicate) });
}

PredicateRef Predicate::withFormatArguments(const String& format, const std::vector<Value>& arguments)
{
    return PredicateParser::parse(format, arguments);
}

// The expression's value for the object: a reference to a constant or to a managed object's attribute, or the
// computed value kept in holder. managed is the object as a managed object, or null.
static const Value& valueOf(
    const Expression& expression, const Value& object, const ManagedObject* managed, Value& holder)
{
    if (expression.kind() == Expression::Kind::ConstantValue)
        return expression.constant();
    if (managed && expression.kind() == Expression::Kind::KeyPath) {
        // Only a single key can name an attribute held by the object itself. A longer path, or a
        // key for which the object holds no attribute value, falls through to the general
        // evaluation below.
        if (expression.isSingleKey()) {
            if (const Value* held
                = managed->attributeValueForKey(expression.keyPathString(), expression.attributeIndexHint()))
                return *held;
        }
    }
    // The answer refers to holder on this path, so holder must outlive it, and each side of a
    // comparison needs its own or the second value would overwrite the first.
    holder = expression.expressionValueWithObject(object);
    return holder;
}

// The object is looked at once per evaluation, not once per comparison: a compound predicate compares one object
// many times.
static bool evaluateOn(const Predicate& predicate, const Value& object, const ManagedObject* managed)
{
    switch (predicate.kind()) {
    case Predicate::Kind::True:
        return true;
    case Predicate::Kind::False:
        return false;
    case Predicate::Kind::Compound: {
        const auto& subpredicates = predicate.subpredicates();
        switch (predicate.compoundPredicateType()) {
        case CompoundPredicateType::Not:
            return !evaluateOn(*subpredicates.front(), object, managed);
        case CompoundPredicateType::And:
            for (auto& subpredicate : subpredicates) {
                // The first false child settles the result and later children are not evaluated,
                // so the order of the children affects the cost but not the answer.
                if (!evaluateOn(*subpredicate, object, managed))
                    return false;
            }
            return true;
        case CompoundPredicateType::Or:
            for (auto& subpredicate : subpredicates) {
                if (evaluateOn(*subpredicate, object, managed))
                    return true;
            }
            return false;
        }
        return false;
    }
    case Predicate::Kind::Comparison: {
        const auto& leftExpression = *predicate.leftExpression();
        const auto& rightExpression = *predicate.rightExpression();
        if (predicate.comparisonPredicateModifier() == ComparisonPredicateModifier::Direct) {
            // Constants and a managed object's own attributes are compared where they are held: most predicates
            // compare one attribute with one constant, and copies of their texts were most of the work.
            Value leftHeld, rightHeld;
            // The two holders stay empty when both values can be referred to in place; they live
            // until compare has returned.
            const Value& left = valueOf(leftExpression, object, managed, leftHeld);
            const Value& right = valueOf(rightExpression, object, managed, rightHeld);
            return PredicateEvaluation::compare(predicate.predicateOperatorType(), predicate.options(), left, right);
        }
        Value left = leftExpression.expressionValueWithObject(object);
        Value right = rightExpression.expressionValueWithObject(object);
        // One loop serves both modifiers: any is the outcome that ends the search and also the
        // answer then given. For ALL with "> 3" over 5 and 2, any is false; 5 compares true and
        // the loop goes on, 2 compares false, which equals any, so the result is false.
        bool any = predicate.comparisonPredicateModifier() == ComparisonPredicateModifier::Any;
        for (auto& element : PredicateEvaluation::elements(left)) {
            if (PredicateEvaluation::compare(predicate.predicateOperatorType(), predicate.options(), element, right)
                == any)
                return any;
        }
        // Reached when no element settled it, also for an empty collection: ANY is then false and
        // ALL is true.
        return !any;
    }
    }
    return false;
}

bool Predicate::evaluate(const Value& object) const
{
    // Null for a value that is not a managed object, in which case keys are read through
    // expressionValueWithObject. The raw pointer is enough, since object keeps its reference for
    // the whole call.
    const ManagedObject* managed = object.kind() == Value::Kind::Object
        ? dynamic_cast<const ManagedObject*>(object.objectValue().get())
        : nullptr;
    return evaluateOn(*this, object, managed);
}

static const char* operatorText(PredicateOperatorType type)
{
    switch (type) {
    case PredicateOperatorType::LessThan:
        return "<";
    case PredicateOperatorType::LessThanOrEqualTo:
        return "<=";
    case PredicateOperatorType::GreaterThan:
        return ">";
    case PredicateOperatorType::GreaterThanOrEqualTo:
        return ">=";
    case PredicateOperatorType::EqualTo:
        return "==";
    case PredicateOperatorType::NotEqualTo:
        return "!=";
    case PredicateOperatorType::Matches:
        return "MATCHES";
    case PredicateOperatorType::Like:
        return "LIKE";
    case PredicateOperatorType::BeginsWith:
        return "BEGINSWITH";
    case PredicateOperatorType::EndsWith:
        return "ENDSWITH";
    case PredicateOperatorType::In:
        return "IN";
    case PredicateOperatorType::Contains:
        return "CONTAINS";
    }
    return "?";
}

String Predicate::predicateFormat() const
{
    switch (m_kind) {
    case Kind::True:
        return "TRUEPREDICATE";
    case Kind::False:
        return "FALSEPREDICATE";
    case Kind::Compound: {
        // NOT brings its own brackets, which is why the compound case below adds none around a Not
        // child.
        if (m_compoundType == CompoundPredicateType::Not)
            return String("NOT (") + m_subpredicates.front()->predicateFormat() + ")";
        std::vector<String> parts;
        for (auto& subpredicate : m_subpredicates) {
            // And and Or children are bracketed even inside a parent of their own type, so the
            // text shows the nesting without relying on precedence: an And of a and an Or of b and
            // c reads "a AND (b OR c)".
            bool group = subpredicate->kind() == Kind::Compound
                && subpredicate->compoundPredicateType() != CompoundPredicateType::Not;
            parts.push_back(
                group ? String("(") + subpredicate->predicateFormat() + ")" : subpredicate->predicateFormat());
        }
        // An empty compound has nothing to join, so it is written as the constant it evaluates to.
        if (parts.empty())
            return m_compoundType == CompoundPredicateType::And ? "TRUEPREDICATE" : "FALSEPREDICATE";
        return String::join(parts, m_compoundType == CompoundPredicateType::And ? " AND " : " OR ");
    }
    case Kind::Comparison: {
        String text;
        if (m_modifier == ComparisonPredicateModifier::Any)
            text = "ANY ";
        else if (m_modifier == ComparisonPredicateModifier::All)
            text = "ALL ";
        else
            text = "";
        text += m_left->description() + " " + operatorText(m_operator);
        // The letters follow the operator in a fixed order, so a prefix test that ignores case and
        // diacritics reads "BEGINSWITH[cd]".
        if (m_options) {
            text += "[";
            if (m_options & CaseInsensitivePredicateOption)
                text += "c";
            if (m_options & DiacriticInsensitivePredicateOption)
                text += "d";
            if (m_options & NormalizedPredicateOption)
                text += "n";
            text += "]";
        }
        return text + " " + m_right->description();
    }
    }
    return {};
}

namespace PredicateEvaluation {

    // Makes a list for the ANY and ALL loop and for member. A none value has no elements, while a
    // null value is a single element: ANY compared for equality with null is false for the first
    // and true for the second. A dictionary also counts as one element.
    std::vector<Value> elements(const Value& value)
    {
        if (value.isArray())
            return value.arrayValue();
        if (value.isSet())
            return value.setValue().values();
        if (value.isNone())
            return {};
        return { value };
    }

    namespace {

        // The id a managed object or an object id stands for; null for other values.
        std::shared_ptr<const ManagedObjectID> objectIDOf(const Value& value)
        {
            if (!value.isObject())
                return nullptr;
            // Tried before the managed object, so that an id and the object it belongs to both end
            // up as an id and can be compared in equal.
            if (auto id = std::dynamic_pointer_cast<const ManagedObjectID>(value.objectValue()))
                return id;
            if (auto object = value.objectAs<ManagedObject>())
                return object->objectID();
            return nullptr;
        }

        bool isNumeric(const Value& value)
        {
            return value.isNumber();
        }

        // Code point order, as SQLite orders UTF-8 text.
        int codePointCompare(const std::u16string& a, const std::u16string& b)
        {
            // The last argument asks for code point order. Plain UTF-16 order would differ:
            // U+1F600 begins with the unit D83D and would sort before U+FF21, though its code
            // point is higher.
            int32_t order = u_strCompare(
                a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), true);
            return order < 0 ? -1 : order > 0 ? 1 : 0;
        }

        // Answers below, at or above zero, or nullopt when the two values have no order, as with a
        // text and a number, a null, or a NaN. The four ordering operators are then all false, so
        // a failed "<" does not imply ">=".
        std::optional<int> order(const Value& left, const Value& right, uint32_t options)
        {
            if (left.isString() && right.isString()) {
                const auto& a = left.stringValue().characters();
                const auto& b = right.stringValue().characters();
                // Most comparisons fold nothing: compared where they stand, without copies.
                if (!PredicateStringMatching::folds(options))
                    return codePointCompare(a, b);
                // Both sides are folded with the same options before the comparison, so texts that
                // differ only in what was folded away come out as 0.
                return codePointCompare(
                    PredicateStringMatching::folded(a, options), PredicateStringMatching::folded(b, options));
            }
            bool leftNumeric = isNumeric(left) || left.isDate();
            bool rightNumeric = isNumeric(right) || right.isDate();
            if (!leftNumeric || !rightNumeric)
                return std::nullopt;
            // A date can be compared with a number, which is taken as an interval since the
            // reference date: a date whose interval is 10 is greater than the number 9.
            if (left.isDate() || right.isDate()) {
                double a = left.isDate() ? left.dateValue().timeIntervalSinceReferenceDate() : left.doubleValue();
                double b = right.isDate() ? right.dateValue().timeIntervalSinceReferenceDate() : right.doubleValue();
                // NaN is the one double that differs from itself. Without this test both
                // comparisons below would fail and it would come out as 0, equal to everything.
                if (a != a || b != b)
                    return std::nullopt;
                return a < b ? -1 : a > b ? 1 : 0;
            }
            // The same NaN test for plain numbers. The values then go to Value::compare in their
            // own kind, since a double cannot hold every integer above 2^53 exactly.
            if ((left.kind() == Value::Kind::Double && left.doubleValue() != left.doubleValue())
                || (right.kind() == Value::Kind::Double && right.doubleValue() != right.doubleValue()))
                return std::nullopt;
            return static_cast<int>(left.compare(right));
        }

        bool equal(const Value& left, const Value& right, uint32_t options)
        {
            // None and null count as the same absence, equal to each other and to nothing else.
            // Settled first, so the branches below see two present values.
            if (left.isNoneOrNull() || right.isNoneOrNull())
                return left.isNoneOrNull() && right.isNoneOrNull();
            // A managed object equals its own object id, and two instances with equal ids are
            // equal too. An object that gives no id is equal only when the values themselves are.
            if (left.isObject() || right.isObject()) {
                if (left == right)
                    return true;
                auto a = objectIDOf(left);
                auto b = objectIDOf(right);
                return a && b && a->isEqual(*b);
            }
            // Texts equal in code point order are the same code units, compared as bytes.
            if (left.isString() && right.isString() && !PredicateStringMatching::folds(options)) {
                const auto& a = left.stringValue().characters();
                const auto& b = right.stringValue().characters();
                // The sizes are compared first so that memcmp cannot read past the shorter text;
                // it counts bytes, hence the factor for the two-byte units.
                return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
            }
            // Folded texts, numbers and dates are equal when their order is 0. A pair without an
            // order, such as two booleans that are not numbers or a text and a number, is left to
            // the value's own equality.
            if (auto result = order(left, right, options))
                return *result == 0;
            return left == right;
        }

        bool member(const Value& element, const Value& collection, uint32_t options)
        {
            // The members of a dictionary are its values; the keys are not looked at.
            if (collection.isDictionary()) {
                for (auto& entry : collection.dictionaryValue()) {
                    if (equal(element, entry.second, options))
                        return true;
                }
                return false;
            }
            // Needed because elements would turn a single value into a list of one, and then 5 IN
            // 5 would be true.
            if (!collection.isArray() && !collection.isSet())
                return false;
            for (auto& candidate : elements(collection)) {
                if (equal(element, candidate, options))
                    return true;
            }
            return false;
        }

    }

    bool compare(PredicateOperatorType type, uint32_t options, const Value& left, const Value& right)
    {
        switch (type) {
        case PredicateOperatorType::EqualTo:
            return equal(left, right, options);
        // A plain negation, so values of unlike kinds satisfy it: a text is not equal to null and
        // "!=" is true there, while "<" and ">" are both false.
        case PredicateOperatorType::NotEqualTo:
            return !equal(left, right, options);
        case PredicateOperatorType::LessThan:
        case PredicateOperatorType::LessThanOrEqualTo:
        case PredicateOperatorType::GreaterThan:
        case PredicateOperatorType::GreaterThanOrEqualTo: {
            auto result = order(left, right, options);
            if (!result)
                return false;
            if (type == PredicateOperatorType::LessThan)
                return *result < 0;
            if (type == PredicateOperatorType::LessThanOrEqualTo)
                return *result <= 0;
            if (type == PredicateOperatorType::GreaterThan)
                return *result > 0;
            return *result >= 0;
        }
        case PredicateOperatorType::In:
            // Between two texts IN is a substring search with the sides swapped: "ell" IN "hello"
            // asks whether the right text contains the left one.
            if (left.isString() && right.isString())
                return *PredicateStringMatching::evaluate(
                    PredicateOperatorType::Contains, options, right.stringValue(), left.stringValue());
            return member(left, right, options);
        case PredicateOperatorType::Contains:
            if (left.isString() && right.isString())
                return *PredicateStringMatching::evaluate(
                    PredicateOperatorType::Contains, options, left.stringValue(), right.stringValue());
            // member takes the element first, so the sides change places: here the collection
            // stands on the left.
            return member(right, left, options);
        case PredicateOperatorType::Matches:
        case PredicateOperatorType::Like:
        case PredicateOperatorType::BeginsWith:
        case PredicateOperatorType::EndsWith:
            // These four work on texts alone. A null or a number on either side is no match and is
            // not converted to text.
            if (!left.isString() || !right.isString())
                return false;
            return PredicateStringMatching::evaluate(type, options, left.stringValue(), right.stringValue())
                .value_or(false);
        }
        return false;
    }

}

namespace {

    // Adds the key paths to paths and answers whether the list can be complete. False does not
    // mean that nothing is read, but that what is read cannot be listed.
    bool collectKeyPaths(const Expression& expression, std::vector<String>& paths)
    {
        switch (expression.kind()) {
        case Expression::Kind::ConstantValue:
            return true;
        // An expression that is the object itself may depend on anything in it, so no list of key
        // paths would cover it.
        case Expression::Kind::EvaluatedObject:
            return false;
        case Expression::Kind::KeyPath:
            paths.push_back(expression.keyPathString());
            return true;
        case Expression::Kind::Function:
        case Expression::Kind::Aggregate:
            for (const auto& argument : expression.arguments()) {
                // One argument that cannot be listed spoils the whole expression. Paths already
                // added stay in the vector, which keyPathsRead then discards.
                if (!collectKeyPaths(*argument, paths))
                    return false;
            }
            return true;
        }
        return false;
    }

    bool collectKeyPaths(const Predicate& predicate, std::vector<String>& paths)
    {
        switch (predicate.kind()) {
        case Predicate::Kind::True:
        case Predicate::Kind::False:
            return true;
        case Predicate::Kind::Comparison:
            // A side that is absent reads nothing and does not spoil the result. The calls go to
            // the overload for expressions, which recurses into function arguments.
            return (!predicate.leftExpression() || collectKeyPaths(*predicate.leftExpression(), paths))
                && (!predicate.rightExpression() || collectKeyPaths(*predicate.rightExpression(), paths));
        case Predicate::Kind::Compound:
            for (const auto& subpredicate : predicate.subpredicates()) {
                if (!collectKeyPaths(*subpredicate, paths))
                    return false;
            }
            return true;
        }
        return false;
    }

}

std::optional<std::vector<String>> Predicate::keyPathsRead() const
{
    std::vector<String> paths;
    // Nullopt is kept apart from an empty list: a predicate made of constants gives an empty list,
    // one that uses the whole object gives nullopt.
    if (!collectKeyPaths(*this, paths))
        return std::nullopt;
    // unique removes only equal neighbours, so the sort must come first: b, a, b becomes a, b, b
    // and then a, b.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}
