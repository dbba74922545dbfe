/*
 * Reads values out of dynamic values by key or by dotted path. valueForKeyPath takes one component
 * at a time through valueForKey until it stands on an array or set; there it hands the remaining
 * path to mapPath, or to applyOperator when the component begins with "@". mapPath calls
 * valueForKeyPath again for each element, so the two recurse through nested collections. Nothing
 * is stored between calls.
 */
#include "platform/runtime/KeyValueCoding.h"

#include "platform/foundation/Exception.h"

namespace pf {

void KeyValueCoding::setValueForKey(const Value&, const String& key)
{
    Exception::raise(UndefinedKeyException, String("this object is not key value coding-compliant for the key ") + key);
}

namespace {

    bool isCollection(const Value& value)
    {
        return value.isArray() || value.isSet();
    }

    // The result is a reference, so callers keep the collection in a named value while they loop.
    // Anything that is not a set is read as an array, so the kind must be checked first.
    const std::vector<Value>& elementsOf(const Value& collection)
    {
        return collection.isSet() ? collection.setValue().values()
                                  : static_cast<const std::vector<Value>&>(collection.arrayValue());
    }

    Value collectionLike(const Value& original, std::vector<Value> elements)
    {
        if (original.isSet())
            return Set(elements);
        return Array(std::move(elements));
    }

    // Maps the rest of a key path over the elements of a collection, flattening collections it yields.
    Value mapPath(const Value& collection, const String& rest)
    {
        std::vector<Value> result;
        for (auto& element : elementsOf(collection)) {
            Value value = valueForKeyPath(element, rest);
            // Only one level is opened: elements yielding ["a", "b"] and ["c"] give "a", "b", "c",
            // but a list inside those lists stays a list.
            if (isCollection(value)) {
                for (auto& inner : elementsOf(value))
                    result.push_back(inner);
            } else
                result.push_back(value.isNone() ? Value::null() : value);
        }
        return collectionLike(collection, std::move(result));
    }

    // Drops none and null, so the operators work on present values only. With an empty rest the
    // elements themselves are the operands.
    std::vector<Value> operands(const Value& collection, const String& rest)
    {
        std::vector<Value> values;
        Value mapped = rest.isEmpty() ? collection : mapPath(collection, rest);
        for (auto& value : elementsOf(mapped)) {
            if (!value.isNoneOrNull())
                values.push_back(value);
        }
        return values;
    }

    // Both totals run side by side, so a switch to double needs no second pass: 1, 2 and 0.5 give
    // 3.5, while 1 and 2 give the integer 3. Non-numbers are skipped, and an empty list gives 0.
    Value sum(const std::vector<Value>& values)
    {
        int64_t integerSum = 0;
        double doubleSum = 0;
        bool integral = true;
        for (auto& value : values) {
            if (!value.isNumber())
                continue;
            doubleSum += value.doubleValue();
            // The order matters: int64Value() is reached only once doubles and unsigned values
            // above INT64_MAX are ruled out. After an overflow integerSum is no longer used.
            if (integral
                && (value.kind() == Value::Kind::Double
                    || (value.kind() == Value::Kind::UInt64 && value.uint64Value() > INT64_MAX)
                    || __builtin_add_overflow(integerSum, value.int64Value(), &integerSum)))
                integral = false;
        }
        return integral ? Value(static_cast<long long>(integerSum)) : Value(doubleSum);
    }

    Value applyOperator(const Value& collection, const String& name, const String& rest)
    {
        // Answered before operands() filters, so null elements count and any path after "@count"
        // is ignored.
        if (name == "@count")
            return Value(static_cast<unsigned long long>(elementsOf(collection).size()));
        auto values = operands(collection, rest);
        if (name == "@sum")
            return sum(values);
        if (name == "@avg") {
            // Divides by the count of numbers alone, because sum skips the rest: 2, "x" and 4 give
            // 6 / 2 = 3. Without numbers the answer is none, which avoids dividing by zero.
            size_t count = 0;
            for (auto& value : values)
                count += value.isNumber();
            return count ? Value(sum(values).doubleValue() / static_cast<double>(count)) : Value();
        }
        if (name == "@min" || name == "@max") {
            const Value* best = nullptr;
            for (auto& value : values) {
                if (!best
                    || (name == "@min" ? value.compare(*best) == OrderedAscending
                                       : value.compare(*best) == OrderedDescending))
                    best = &value;
            }
            return best ? *best : Value();
        }
        if (name == "@unionOfObjects")
            return Array(std::move(values));
        if (name == "@distinctUnionOfObjects") {
            // The set only detects repeats; the array keeps first-seen order, so b, a, b gives b,
            // a.
            Set distinct;
            Array result;
            for (auto& value : values) {
                if (distinct.add(value))
                    result.push_back(value);
            }
            return result;
        }
        Exception::raise(UndefinedKeyException, String("unknown collection operator ") + name);
    }

}

bool isCollectionOperator(const String& name)
{
    // Keep this list in step with the names applyOperator handles.
    for (const char* known :
        { "@count", "@sum", "@avg", "@min", "@max", "@unionOfObjects", "@distinctUnionOfObjects" }) {
        if (name == known)
            return true;
    }
    return false;
}

Value valueForKey(const Value& root, const String& key)
{
    switch (root.kind()) {
    case Value::Kind::Dictionary:
        return root.dictionaryValue()[key];
    case Value::Kind::Object:
        // An object that does not implement KeyValueCoding answers none instead of raising.
        if (auto* object = dynamic_cast<const KeyValueCoding*>(root.objectValue().get()))
            return object->valueForKey(key);
        return {};
    case Value::Kind::Array:
    case Value::Kind::Set: {
        std::vector<Value> result;
        for (auto& element : elementsOf(root)) {
            Value value = valueForKey(element, key);
            result.push_back(value.isNone() ? Value::null() : value);
        }
        return collectionLike(root, std::move(result));
    }
    default:
        return {};
    }
}

Value valueForKeyPath(const Value& root, const String& keyPath)
{
    const auto& chars = keyPath.characters();
    // A single key of a single value, the common case of predicates and sorts: no pieces to make.
    if (!keyPath.isNull() && !isCollection(root) && chars.find(u'.') == std::u16string::npos)
        return valueForKey(root, keyPath);
    Value current = root;
    size_t start = 0;
    while (start <= chars.size()) {
        size_t dot = chars.find(u'.', start);
        size_t end = dot == std::u16string::npos ? chars.size() : dot;
        String component(std::u16string_view(chars).substr(start, end - start));
        if (isCollection(current)) {
            String rest = dot == std::u16string::npos ? String("") : String(std::u16string_view(chars).substr(dot + 1));
            if (!component.isEmpty() && component.characterAt(0) == u'@')
                return applyOperator(current, component, rest);
            // The current component has not been read yet, so the path is passed on from start,
            // not from after the dot.
            return mapPath(current, String(std::u16string_view(chars).substr(start)));
        }
        current = valueForKey(current, component);
        if (current.isNoneOrNull() || dot == std::u16string::npos)
            return current;
        start = dot + 1;
    }
    return current;
}

}
