/*
 * Turns a predicate tree into a SQL WHERE clause with "?" placeholders and an ordered list of
 * values to bind, leaving whatever SQL cannot express as a residual predicate. translate splits
 * the top-level ANDs and hands each conjunct to one Translator, which asks the resolver for
 * columns and joins and shares a single binding budget across them. Comparisons that fold case or
 * diacritics, or match patterns, become calls to pf_predicate, so registerFunctions must have run
 * on the connection that prepares such a clause. A second path reuses finished SQL: appendShape
 * builds a key from everything but the constants, reusableTranslation records a clause with its
 * column types, and bindingsFor derives fresh bindings for another predicate of the same shape.
 */
#include "platform/persistence/PredicateSQL.h"

#include "platform/persistence/PredicateEvaluation.h"
#include "platform/persistence/PredicateStringMatching.h"
#include "platform/persistence/SQLSchema.h"

#include <optional>
#include <sqlite3.h>

namespace pf::PredicateSQL {

namespace {

    constexpr const char* functionName = "pf_predicate";

    // A piece of SQL and the values for its "?" marks. The marks are positional, so bindings must
    // stay in the order the marks appear in the text; whoever joins two fragments must join both
    // members in the same order.
    struct Fragment {
        String sql;
        std::vector<Value> bindings;
    };
    using Result = std::optional<Fragment>;

    Fragment constant(bool value)
    {
        return { value ? "1" : "0", {} };
    }

    // An aggregate counts as constant when its elements do, checked recursively, so {1, {2, 3}}
    // qualifies and so does an empty aggregate. Such an expression can be evaluated with no object
    // at hand, which comparison relies on when it passes an empty Value.
    bool isConstant(const Expression& expression)
    {
        if (expression.kind() == Expression::Kind::ConstantValue)
            return true;
        if (expression.kind() != Expression::Kind::Aggregate)
            return false;
        for (auto& element : expression.arguments()) {
            if (!isConstant(*element))
                return false;
        }
        return true;
    }

    // Tells whether a text comparison needs pf_predicate instead of a plain SQL operator. The
    // normalized option wins over the other two: case insensitive alone gives true, case
    // insensitive with normalized gives false and the column is compared directly.
    bool foldsStrings(uint32_t options)
    {
        return (options & (CaseInsensitivePredicateOption | DiacriticInsensitivePredicateOption))
            && !(options & NormalizedPredicateOption);
    }

    // Gives the operators SQL can apply directly and null for the rest, so a caller that has not
    // already narrowed the type must test the result.
    const char* sqlOperator(PredicateOperatorType type)
    {
        switch (type) {
        case PredicateOperatorType::LessThan:
            return " < ";
        case PredicateOperatorType::LessThanOrEqualTo:
            return " <= ";
        case PredicateOperatorType::GreaterThan:
            return " > ";
        case PredicateOperatorType::GreaterThanOrEqualTo:
            return " >= ";
        case PredicateOperatorType::EqualTo:
            return " = ";
        case PredicateOperatorType::NotEqualTo:
            // In SQL, NULL != 5 is NULL and would drop the row, while NULL IS NOT 5 is true. A
            // missing value therefore counts as different from any given one.
            return " IS NOT ";
        default:
            return nullptr;
        }
    }

    // pf_predicate(<operator>, <options>, <column>, ?): the in-memory comparison, row by row. Operator and options
    // are numbers of this code, never text of the predicate.
    Fragment functionCall(PredicateOperatorType type, uint32_t options, const String& column, const Value& right)
    {
        return { String(functionName) + "(" + String::number(static_cast<int64_t>(type)) + ", "
                + String::number(static_cast<uint64_t>(options)) + ", " + column + ", ?)",
            { right } };
    }

    // Translates one conjunct at a time. An empty result means the predicate has no SQL form here
    // or would exceed the budget, and the caller must then deal with the whole of it.
    class Translator {
    public:
        explicit Translator(size_t budget)
            : m_budget(budget)
        {
        }

        Result predicate(const Predicate& predicate, SQLKeyPathResolver& resolver)
        {
            switch (predicate.kind()) {
            case Predicate::Kind::True:
                return constant(true);
            case Predicate::Kind::False:
                return constant(false);
            case Predicate::Kind::Compound:
                return compound(predicate, resolver);
            case Predicate::Kind::Comparison:
                return accept(comparison(predicate, resolver));
            }
            return std::nullopt;
        }

    private:
        // Keeps a fragment only while the bindings stay within the statement's limit.
        Result accept(Result fragment)
        {
            // The budget is charged only for fragments that are kept. With 10 left and conjuncts
            // needing 6, 5 and 4, the first leaves 4, the second is declined, and the third still
            // fits and leaves 0.
            if (!fragment || fragment->bindings.size() > m_budget)
                return std::nullopt;
            m_budget -= fragment->bindings.size();
            return fragment;
        }

        Result compound(const Predicate& predicate, SQLKeyPathResolver& resolver)
        {
            // Operands that translated before a failing one have already been charged. Their
            // fragments are thrown away with the compound, so the budget goes back to this value
            // for the conjuncts that follow.
            size_t budget = m_budget;
            std::vector<Fragment> parts;
            for (auto& subpredicate : predicate.subpredicates()) {
                auto part = this->predicate(*subpredicate, resolver);
                // One untranslatable operand declines the whole compound. Dropping just that
                // operand from an OR or a NOT would change which rows match.
                if (!part) {
                    m_budget = budget;
                    return std::nullopt;
                }
                parts.push_back(std::move(*part));
            }
            if (predicate.compoundPredicateType() == CompoundPredicateType::Not) {
                // SQL's NULL is false where it stands, but NOT NULL is NULL: make the operand two-valued first.
                return Fragment { "NOT coalesce((" + parts.front().sql + "), 0)", std::move(parts.front().bindings) };
            }
            // With no operands, AND is true and OR is false, written as 1 and 0.
            if (parts.empty())
                return constant(predicate.compoundPredicateType() == CompoundPredicateType::And);
            Fragment result;
            const char* separator = predicate.compoundPredicateType() == CompoundPredicateType::And ? " AND " : " OR ";
            result.sql = "(";
            for (size_t i = 0; i < parts.size(); ++i) {
                if (i)
                    result.sql += separator;
                // Each operand gets its own parentheses, so its operators cannot regroup with the
                // separator or with a neighbouring operand.
                result.sql += "(" + parts[i].sql + ")";
                for (auto& binding : parts[i].bindings)
                    result.bindings.push_back(std::move(binding));
            }
            result.sql += ")";
            return result;
        }

        Result comparison(const Predicate& predicate, SQLKeyPathResolver& resolver)
        {
            auto& left = *predicate.leftExpression();
            auto& right = *predicate.rightExpression();
            // Bound rather than written, so argument values never change the SQL text.
            if (isConstant(left) && isConstant(right))
                return Fragment { "?", { Value(static_cast<long long>(predicate.evaluate(Value()))) } };
            // The right side has to be a value that can be bound. A comparison of two columns,
            // such as age > limit, is declined here.
            if (!isConstant(right))
                return std::nullopt;
            Value value = right.expressionValueWithObject(Value());
            String path;
            if (left.kind() == Expression::Kind::EvaluatedObject)
                path = "SELF";
            else if (left.kind() == Expression::Kind::KeyPath)
                path = left.keyPathString();
            else
                return std::nullopt;

            auto type = predicate.predicateOperatorType();
            auto options = predicate.options();
            if (predicate.comparisonPredicateModifier() == ComparisonPredicateModifier::Direct) {
                // A path that is no single column may still be a count over a relationship, so
                // count gets the second try and declines everything else.
                if (auto reference = resolver.resolveValue(path))
                    return valueComparison(type, options, *reference, value, resolver);
                return count(type, path, value, resolver);
            }

            // ANY and ALL need a to-many step in the path. What remains after that step is
            // resolved against the destination entity, and a collection operator in the remainder
            // is declined.
            auto toMany = resolver.resolveToMany(path);
            if (!toMany || toMany->remainingKeyPath.contains("@"))
                return std::nullopt;
            auto& destination = *toMany->destination;
            // When the path ends at the relationship itself, the related object is what gets
            // compared, hence SELF.
            auto reference = destination.resolveValue(
                toMany->remainingKeyPath.isNull() ? String("SELF") : toMany->remainingKeyPath);
            if (!reference)
                return std::nullopt;
            auto condition = valueComparison(type, options, *reference, value, destination);
            if (!condition)
                return std::nullopt;
            // Read after the value has been resolved and compared, so that all joins the
            // destination resolver holds by then are part of the FROM clause.
            String from = toMany->fromClause + destination.joins();
            // ANY holds if one related row meets the condition, so an empty relationship gives
            // false.
            if (predicate.comparisonPredicateModifier() == ComparisonPredicateModifier::Any)
                return Fragment { "EXISTS (SELECT 1 FROM " + from + " WHERE " + toMany->correlation + " AND ("
                        + condition->sql + "))",
                    std::move(condition->bindings) };
            // ALL is written as "no related row fails". A condition that comes out NULL is made 0
            // by coalesce and so counts as a failure; without it NOT NULL would stay NULL and the
            // row would go unnoticed. An empty relationship has no failing row and gives true.
            return Fragment { "NOT EXISTS (SELECT 1 FROM " + from + " WHERE " + toMany->correlation
                    + " AND NOT coalesce((" + condition->sql + "), 0))",
                std::move(condition->bindings) };
        }

        // "relationship.@count <op> number".
        Result count(PredicateOperatorType type, const String& path, const Value& value, SQLKeyPathResolver& resolver)
        {
            auto toMany = resolver.resolveToMany(path);
            if (!toMany || toMany->remainingKeyPath != "@count" || !value.isNumber())
                return std::nullopt;
            const char* op = sqlOperator(type);
            if (!op)
                return std::nullopt;
            return Fragment { "(SELECT COUNT(*) FROM " + toMany->linkOnlyFromClause + " WHERE " + toMany->correlation
                    + ")" + op + "?",
                { value.kind() == Value::Kind::Double ? Value(value.doubleValue()) : Value(value.int64Value()) } };
        }

        // Chooses the SQL for one column against one constant. There are three outcomes to keep
        // apart: a fragment, constant(false) where the comparison can match nothing, and an empty
        // result where the comparison must be done elsewhere. appendBinding repeats these choices
        // for single constants, so a change here needs the same change there.
        Result valueComparison(PredicateOperatorType type, uint32_t options, const SQLValueReference& reference,
            const Value& value, SQLKeyPathResolver& resolver)
        {
            const String& column = reference.expression;
            bool isObject = reference.kind == SQLValueReference::Kind::Object;
            auto attributeType = reference.attributeType;
            bool isStringColumn = !isObject && attributeType == AttributeType::String;

            if (type == PredicateOperatorType::EqualTo || type == PredicateOperatorType::NotEqualTo) {
                bool equal = type == PredicateOperatorType::EqualTo;
                // Handled before the column type is looked at, because a null test works on every
                // column, transformable ones included. It also keeps null away from "=", which
                // would not be true for any row.
                if (value.isNoneOrNull())
                    return Fragment { column + (equal ? " IS NULL" : " IS NOT NULL"), {} };
                if (!isObject && attributeType == AttributeType::Transformable)
                    return std::nullopt;
                // A text that must be folded can only be compared with a text column; for other
                // columns the comparison is declined instead of being bound unfolded.
                if (value.isString() && foldsStrings(options)) {
                    if (!isStringColumn)
                        return std::nullopt;
                    return functionCall(type, options, column, value);
                }
                auto binding = resolver.bindableValue(value, reference);
                if (!binding)
                    return std::nullopt;
                return Fragment { column + sqlOperator(type) + "?", { *binding } };
            }
            // Past equality, the one thing an object reference supports is membership in an array
            // or a set.
            if (isObject) {
                if (type != PredicateOperatorType::In || !(value.isArray() || value.isSet()))
                    return std::nullopt;
                return membership(options, reference, value, resolver);
            }
            if (attributeType == AttributeType::Transformable || attributeType == AttributeType::Binary)
                return std::nullopt;

            switch (type) {
            case PredicateOperatorType::LessThan:
            case PredicateOperatorType::LessThanOrEqualTo:
            case PredicateOperatorType::GreaterThan:
            case PredicateOperatorType::GreaterThanOrEqualTo: {
                // Nothing is ordered before or after null, so the comparison is false for every
                // row and needs no binding.
                if (value.isNoneOrNull())
                    return constant(false);
                if (value.isString() && foldsStrings(options)) {
                    if (!isStringColumn)
                        return std::nullopt;
                    return functionCall(type, options, column, value);
                }
                auto binding = resolver.bindableValue(value, reference);
                if (!binding)
                    return std::nullopt;
                return Fragment { column + sqlOperator(type) + "?", { *binding } };
            }
            // The right side decides the meaning: a collection is tested for membership, a text
            // goes to pf_predicate for text columns, a dictionary is declined, and any other
            // single value matches nothing.
            case PredicateOperatorType::In:
                if (value.isArray() || value.isSet())
                    return membership(options, reference, value, resolver);
                if (value.isString())
                    return isStringColumn ? Result(functionCall(type, options, column, value)) : std::nullopt;
                if (value.isDictionary())
                    return std::nullopt;
                return constant(false);
            case PredicateOperatorType::Contains:
                if (value.isString() && isStringColumn)
                    return functionCall(type, options, column, value);
                return std::nullopt;
            case PredicateOperatorType::Like:
            case PredicateOperatorType::BeginsWith:
            case PredicateOperatorType::EndsWith:
            case PredicateOperatorType::Matches:
                // A pattern or affix that is not a text matches no row, whatever the column type.
                // CONTAINS differs: with a right side that is not a text it is declined.
                if (!value.isString())
                    return constant(false);
                if (!isStringColumn)
                    return std::nullopt;
                return functionCall(type, options, column, value);
            default:
                return std::nullopt;
            }
        }

        // Builds the test for a column being one of the elements. For {1, null, 2} on a number
        // column the result is "(col IS NULL OR col IN (?, ?))" with 1 and 2 bound.
        Result membership(
            uint32_t options, const SQLValueReference& reference, const Value& collection, SQLKeyPathResolver& resolver)
        {
            const String& column = reference.expression;
            auto elements = PredicateEvaluation::elements(collection);
            bool folding = reference.kind == SQLValueReference::Kind::Attribute && foldsStrings(options);
            bool hasNull = false;
            Fragment result;
            std::vector<String> placeholders;
            for (auto& element : elements) {
                // Null is left out of the list because SQL's IN does not match a NULL column even
                // when the list holds NULL; it becomes an IS NULL term instead. Repeated nulls
                // collapse into that one term.
                if (element.isNoneOrNull()) {
                    hasNull = true;
                    continue;
                }
                // A text that needs folding cannot be an entry of an IN list, so it gets its own
                // pf_predicate equality call, which is later joined to the other terms with OR.
                if (folding && element.isString()) {
                    if (reference.attributeType != AttributeType::String)
                        return std::nullopt;
                    auto call = functionCall(PredicateOperatorType::EqualTo, options, column, element);
                    placeholders.push_back(call.sql);
                    result.bindings.push_back(element);
                    continue;
                }
                auto binding = resolver.bindableValue(element, reference);
                // One element that cannot be bound declines the whole test, since leaving it out
                // would lose matches.
                if (!binding)
                    return std::nullopt;
                result.bindings.push_back(*binding);
                placeholders.push_back("?");
                // Stops as soon as the list is over budget, one element past the limit, instead of
                // converting the rest of a long collection that accept would reject anyway.
                if (result.bindings.size() > m_budget)
                    return std::nullopt;
            }
            std::vector<String> terms;
            if (hasNull)
                terms.push_back(column + " IS NULL");
            if (folding) {
                for (auto& call : placeholders)
                    terms.push_back(call);
            } else if (!placeholders.empty())
                terms.push_back(column + " IN (" + String::join(placeholders, ", ") + ")");
            // An empty collection contains nothing.
            if (terms.empty())
                return constant(false);
            result.sql = terms.size() == 1 ? terms.front() : "(" + String::join(terms, " OR ") + ")";
            return result;
        }

        // Bindings still available to this statement. Copied by compound before it starts and put
        // back if it fails.
        size_t m_budget;
    };

    // The conjuncts of nested ANDs, in order.
    void conjuncts(const PredicateRef& predicate, std::vector<PredicateRef>& out)
    {
        if (predicate->kind() == Predicate::Kind::Compound
            && predicate->compoundPredicateType() == CompoundPredicateType::And) {
            for (auto& subpredicate : predicate->subpredicates())
                conjuncts(subpredicate, out);
            return;
        }
        out.push_back(predicate);
    }

    // Converts by the storage class SQLite reports for the value itself, not by the attribute
    // type, which is not known here.
    Value fromSQLite(sqlite3_value* value)
    {
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_value_int64(value)));
        case SQLITE_FLOAT:
            return Value(sqlite3_value_double(value));
        case SQLITE_TEXT:
            return String::fromUTF8Lossy(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                static_cast<size_t>(sqlite3_value_bytes(value))));
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_value_blob(value);
            // SQLite returns a null pointer for a blob of length zero, which becomes empty data
            // and not null.
            return Data(bytes, bytes ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0);
        }
        default:
            return Value::null();
        }
    }

    // Runs once for each row and call site. The arguments arrive in the order functionCall writes
    // them: operator, options, column, right operand. The two numbers are checked or converted
    // before any comparison, and an operator outside the range ends the statement with an error.
    void predicateFunction(sqlite3_context* context, int count, sqlite3_value** arguments)
    {
        if (count != 4) {
            sqlite3_result_error(context, "pf_predicate takes four arguments", -1);
            return;
        }
        int64_t type = sqlite3_value_int64(arguments[0]);
        if (type < static_cast<int64_t>(PredicateOperatorType::LessThan)
            || type > static_cast<int64_t>(PredicateOperatorType::Contains)) {
            sqlite3_result_error(context, "pf_predicate: unknown operator", -1);
            return;
        }
        auto options = static_cast<uint32_t>(sqlite3_value_int64(arguments[1]));
        auto op = static_cast<PredicateOperatorType>(type);
        // These operators can be decided from two folded texts. MATCHES, IN and the orderings go
        // through the general comparison below with the options unchanged.
        bool cacheable = op == PredicateOperatorType::EqualTo || op == PredicateOperatorType::NotEqualTo
            || op == PredicateOperatorType::Like || op == PredicateOperatorType::BeginsWith
            || op == PredicateOperatorType::EndsWith || op == PredicateOperatorType::Contains;
        if (cacheable && sqlite3_value_type(arguments[2]) == SQLITE_TEXT
            && sqlite3_value_type(arguments[3]) == SQLITE_TEXT) {
            // The right operand is the same bound value on every row: fold it once per statement.
            auto* right = static_cast<std::u16string*>(sqlite3_get_auxdata(context, 3));
            if (!right) {
                right = new std::u16string(
                    PredicateStringMatching::folded(fromSQLite(arguments[3]).stringValue().characters(), options));
                sqlite3_set_auxdata(
                    context, 3, right, [](void* pointer) { delete static_cast<std::u16string*>(pointer); });
                // SQLite may run the destructor inside sqlite3_set_auxdata when it cannot store
                // the pointer. The pointer just passed in could then be dangling, so it is fetched
                // again and null is reported as out of memory.
                right = static_cast<std::u16string*>(sqlite3_get_auxdata(context, 3));
                if (!right) {
                    sqlite3_result_error_nomem(context);
                    return;
                }
            }
            String left(PredicateStringMatching::folded(fromSQLite(arguments[2]).stringValue().characters(), options));
            // Both sides are folded now: compare them as they stand.
            sqlite3_result_int(context,
                PredicateStringMatching::evaluate(op, NormalizedPredicateOption, left, String(*right)).value_or(false)
                    ? 1
                    : 0);
            return;
        }
        // Also reached when the column is NULL, which the text path above cannot take.
        bool result = PredicateEvaluation::compare(
            static_cast<PredicateOperatorType>(type), options, fromSQLite(arguments[2]), fromSQLite(arguments[3]));
        sqlite3_result_int(context, result ? 1 : 0);
    }

}

namespace {

    // Kinds that take at most one placeholder. Collections are left out because their size changes
    // the SQL text: two elements need "IN (?, ?)", three need another mark.
    bool isScalar(Value::Kind kind)
    {
        switch (kind) {
        case Value::Kind::None:
        case Value::Kind::Null:
        case Value::Kind::Bool:
        case Value::Kind::Int64:
        case Value::Kind::UInt64:
        case Value::Kind::Double:
        case Value::Kind::String:
        case Value::Kind::Date:
            return true;
        default:
            return false;
        }
    }

    bool isSingleConstant(const Expression& expression)
    {
        return expression.kind() == Expression::Kind::ConstantValue && isScalar(expression.constant().kind());
    }

    // A direct comparison with a single constant on its right: the only comparisons a shape holds.
    bool isReusableComparison(const Predicate& comparison)
    {
        return comparison.comparisonPredicateModifier() == ComparisonPredicateModifier::Direct
            && isSingleConstant(*comparison.rightExpression());
    }

    // A key of the fetched entity itself: no to-one or to-many step, no collection operator.
    bool isPlainKey(const Expression& expression)
    {
        if (expression.kind() != Expression::Kind::KeyPath)
            return false;
        const auto& key = expression.keyPathString().characters();
        return !key.empty() && key.find(u'.') == std::u16string::npos && key.find(u'@') == std::u16string::npos;
    }

    // Appends the value's bytes as they lie in memory, so keys are comparable within one process
    // but are not a portable format. Suited to plain numbers, which have no padding or pointers.
    template <typename T> void appendBytes(std::string& key, const T& value)
    {
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    }

    // The binding valueComparison makes of a single constant against a column of the type, appended to out; false
    // where it would decline. A comparison that binds nothing appends nothing.
    bool appendBinding(PredicateOperatorType type, uint32_t options, AttributeType columnType, const Value& value,
        std::vector<Value>& out)
    {
        const bool isStringColumn = columnType == AttributeType::String;
        auto folded = [&] {
            if (!isStringColumn)
                return false;
            out.push_back(value);
            return true;
        };
        auto stored = [&] {
            auto binding = SQLSchema::storageValue(value, columnType);
            if (!binding)
                return false;
            out.push_back(std::move(*binding));
            return true;
        };
        if (type == PredicateOperatorType::EqualTo || type == PredicateOperatorType::NotEqualTo) {
            // Becomes IS NULL or IS NOT NULL, which has no placeholder. Success without a binding
            // is what keeps later values lined up with their marks.
            if (value.isNoneOrNull())
                return true;
            if (columnType == AttributeType::Transformable)
                return false;
            if (value.isString() && foldsStrings(options))
                return folded();
            return stored();
        }
        if (columnType == AttributeType::Transformable || columnType == AttributeType::Binary)
            return false;
        switch (type) {
        case PredicateOperatorType::LessThan:
        case PredicateOperatorType::LessThanOrEqualTo:
        case PredicateOperatorType::GreaterThan:
        case PredicateOperatorType::GreaterThanOrEqualTo:
            if (value.isNoneOrNull())
                return true;
            if (value.isString() && foldsStrings(options))
                return folded();
            return stored();
        case PredicateOperatorType::In:
            // Against a single value that is not a text, IN matches nothing.
            return !value.isString() || folded();
        case PredicateOperatorType::Contains:
            return value.isString() && folded();
        case PredicateOperatorType::Like:
        case PredicateOperatorType::BeginsWith:
        case PredicateOperatorType::EndsWith:
        case PredicateOperatorType::Matches:
            return !value.isString() || folded();
        default:
            return false;
        }
    }

    // The column types of a shape's comparisons: looked up with a resolver and recorded, or taken as recorded.
    struct ColumnTypes {
        SQLKeyPathResolver* resolver { nullptr };
        std::vector<AttributeType>* recorded { nullptr };
        const std::vector<AttributeType>* known { nullptr };
        size_t next { 0 };
    };

    // The bindings of the predicate's comparisons in translation order.
    bool collectBindings(const Predicate& predicate, std::vector<Value>& out, ColumnTypes& columnTypes)
    {
        switch (predicate.kind()) {
        case Predicate::Kind::True:
        case Predicate::Kind::False:
            return true;
        case Predicate::Kind::Compound:
            for (auto& subpredicate : predicate.subpredicates()) {
                if (!collectBindings(*subpredicate, out, columnTypes))
                    return false;
            }
            return true;
        case Predicate::Kind::Comparison:
            break;
        }
        if (!isReusableComparison(predicate))
            return false;
        auto& left = *predicate.leftExpression();
        // A comparison of two constants is a single "?" in the SQL, bound to its outcome, so it
        // has to be evaluated again for each new pair of constants. It uses no column type.
        if (isSingleConstant(left)) {
            out.push_back(Value(static_cast<long long>(predicate.evaluate(Value()))));
            return true;
        }
        if (!isPlainKey(left))
            return false;
        AttributeType columnType;
        if (columnTypes.resolver) {
            auto reference = columnTypes.resolver->resolveValue(left.keyPathString());
            if (!reference || reference->kind != SQLValueReference::Kind::Attribute)
                return false;
            columnType = reference->attributeType;
            columnTypes.recorded->push_back(columnType);
        } else {
            // Running out of recorded types means the predicate is not of the recorded shape.
            if (columnTypes.next >= columnTypes.known->size())
                return false;
            columnType = (*columnTypes.known)[columnTypes.next++];
        }
        return appendBinding(predicate.predicateOperatorType(), predicate.options(), columnType,
            predicate.rightExpression()->constant(), out);
    }

    // Kinds must match as well as values, so an integer and a double of the same number count as
    // different bindings.
    bool sameBindings(const std::vector<Value>& a, const std::vector<Value>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].kind() != b[i].kind() || !(a[i] == b[i]))
                return false;
        }
        return true;
    }

    // Far below the statement's limit: a shape never binds more than the translator would accept.
    constexpr size_t reusableBindingLimit = 1000;

}

// Appends a key in which constants appear by kind and not by value: age > 5 and age > 9 share a
// key, while age > 5.5 and age = nil get others. The key says nothing about the entity, so keys
// should be compared only among predicates for the same one. On false the key holds a partial
// shape and must not be used.
bool appendShape(const Predicate& predicate, std::string& key)
{
    switch (predicate.kind()) {
    case Predicate::Kind::True:
        key += 'T';
        return true;
    case Predicate::Kind::False:
        key += 'F';
        return true;
    case Predicate::Kind::Compound:
        key += 'C';
        key += static_cast<char>(predicate.compoundPredicateType());
        // The operand count and the closing mark keep nesting distinct, so a AND (b AND c) does
        // not produce the key of (a AND b) AND c.
        appendBytes(key, predicate.subpredicates().size());
        for (auto& subpredicate : predicate.subpredicates()) {
            if (!appendShape(*subpredicate, key))
                return false;
        }
        key += ')';
        return true;
    case Predicate::Kind::Comparison:
        break;
    }
    if (!isReusableComparison(predicate))
        return false;
    auto& left = *predicate.leftExpression();
    key += 'P';
    key += static_cast<char>(predicate.predicateOperatorType());
    // Options belong in the key because they are written into the pf_predicate call and decide
    // whether it is used at all.
    appendBytes(key, predicate.options());
    if (isSingleConstant(left)) {
        key += 'k';
        key += static_cast<char>(left.constant().kind());
    } else if (isPlainKey(left)) {
        const auto& path = left.keyPathString().characters();
        key += 'K';
        // The length comes first so that the bytes of a key path cannot run into the fields after
        // it.
        appendBytes(key, path.size());
        key.append(reinterpret_cast<const char*>(path.data()), path.size() * sizeof(char16_t));
    } else
        return false;
    key += 'k';
    // The kind is enough to tell apart the SQL forms a constant can lead to, for example "IS NULL"
    // for null and "= ?" for a number.
    key += static_cast<char>(predicate.rightExpression()->constant().kind());
    return true;
}

// A residual rules out reuse, since it holds the constants of this one predicate. Otherwise the
// bindings are derived a second time without the translator, and the clause is offered for reuse
// only if both lists are identical.
std::optional<ReusableTranslation> reusableTranslation(
    const Predicate& predicate, const PredicateSQLTranslation& translation, SQLKeyPathResolver& resolver)
{
    if (translation.residual || translation.bindings.size() > reusableBindingLimit)
        return std::nullopt;
    ReusableTranslation reusable;
    std::vector<Value> bindings;
    ColumnTypes columnTypes { &resolver, &reusable.columnTypes, nullptr };
    if (!collectBindings(predicate, bindings, columnTypes) || !sameBindings(bindings, translation.bindings))
        return std::nullopt;
    reusable.whereClause = translation.whereClause;
    return reusable;
}

// Expects a predicate whose shape key equals that of the recorded one. An empty result means a
// value did not convert for its column or the columns do not line up, and the caller has to
// translate afresh.
std::optional<std::vector<Value>> bindingsFor(const Predicate& predicate, const ReusableTranslation& reusable)
{
    std::vector<Value> bindings;
    // An estimate, not a bound: a null test has a column but no binding, and a comparison of two
    // constants has a binding but no column.
    bindings.reserve(reusable.columnTypes.size());
    ColumnTypes columnTypes { nullptr, nullptr, &reusable.columnTypes };
    // All recorded types must be used up; leftovers mean the predicate has fewer column
    // comparisons than the recorded one.
    if (!collectBindings(predicate, bindings, columnTypes) || columnTypes.next != reusable.columnTypes.size())
        return std::nullopt;
    return bindings;
}

// The clause and the residual together make up the predicate, so rows selected by the clause still
// have to pass the residual when there is one. A null predicate gives an empty clause and no
// residual, which restricts nothing.
PredicateSQLTranslation translate(const PredicateRef& predicate, SQLKeyPathResolver& resolver)
{
    PredicateSQLTranslation translation;
    if (!predicate)
        return translation;
    std::vector<PredicateRef> parts;
    conjuncts(predicate, parts);

    Translator translator(maximumBindings);
    std::vector<String> clauses;
    std::vector<PredicateRef> residual;
    for (auto& part : parts) {
        if (auto fragment = translator.predicate(*part, resolver)) {
            clauses.push_back(fragment->sql);
            // Appended in the same order as the clauses, so positions still match the marks once
            // the clauses are joined.
            for (auto& binding : fragment->bindings)
                translation.bindings.push_back(std::move(binding));
        } else
            residual.push_back(part);
    }
    // A single clause is used as it stands. Several are wrapped one by one: a and b become "(a)
    // AND (b)".
    if (!clauses.empty())
        translation.whereClause = clauses.size() == 1 ? clauses.front() : "(" + String::join(clauses, ") AND (") + ")";
    if (residual.size() == 1)
        translation.residual = residual.front();
    else if (!residual.empty())
        translation.residual = Predicate::andPredicate(std::move(residual));
    return translation;
}

// The argument count must match what functionCall writes. The function is declared deterministic
// because its result follows from its four arguments; the stored fold only saves work. Returns
// false if SQLite refuses the registration.
bool registerFunctions(sqlite3* database)
{
    return sqlite3_create_function_v2(database, functionName, 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
               nullptr, predicateFunction, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

}
