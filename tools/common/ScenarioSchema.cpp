/*
 * Builds small checks for JSON-like scenario values and combines them into checks for whole
 * structures. Each check is a function that takes a value, the path to it and an error text; it
 * returns true, or fills in the error and returns false. Simple checks look at one value, while
 * those for lists, maps and objects call the checks they were given with a longer path. The first
 * failure ends the run, so the error names one place. checkScenario starts it all with an empty
 * path.
 */
#include "tools/common/ScenarioSchema.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/JSONWriter.h"

#include <cmath>
#include <limits>

namespace {

using Check = ScenarioSchema::Check;

// Turns a plain test function into a check. The expected text is kept as a pointer and not copied,
// so it has to outlive the check, as a string literal does.
Check simple(bool (*accepts)(const pf::Value&), const char* expected)
{
    return [accepts, expected](const pf::Value& value, const std::string& path, std::string& error) {
        return accepts(value) || ScenarioSchema::refuse(path, expected, value, error);
    };
}

// Extends a path by one key: an empty path and "shows" give "shows", and "shows" with "title"
// gives "shows.title". The empty case avoids a leading dot at the top level.
std::string joined(const std::string& path, const pf::String& key)
{
    return path.empty() ? key.utf8() : path + "." + key.utf8();
}

} // namespace

std::string ScenarioSchema::shown(const pf::Value& value)
{
    constexpr size_t longest = 40;
    std::string text = pf::JSONWriter::stringFromValue(value);
    // Keeps long values from flooding the message: a text of 50 bytes becomes its first 37 and
    // three dots, 40 in all.
    if (text.size() > longest)
        text = text.substr(0, longest - 3) + "...";
    return text;
}

// Always returns false, so a check can end with "accepted || refuse(...)". For path "list[2]",
// expected "a string" and the value 5, the error reads "list[2] must be a string, not 5".
bool ScenarioSchema::refuse(const std::string& path, const char* expected, const pf::Value& value, std::string& error)
{
    error = path + " must be " + expected + ", not " + shown(value);
    return false;
}

bool ScenarioSchema::checkScenario(const pf::Value& scenario, const Check& check, std::string& error)
{
    // Tested here and not left to the check, because the path is still empty and a message from
    // refuse would begin without a name.
    if (!scenario.isDictionary()) {
        error = "the scenario must be a dictionary, not " + shown(scenario);
        return false;
    }
    return check(scenario, std::string(), error);
}

Check ScenarioSchema::text()
{
    return simple([](const pf::Value& value) { return value.isString(); }, "a string");
}

Check ScenarioSchema::textOrNull()
{
    return simple([](const pf::Value& value) { return value.isString() || value.isNull(); }, "a string or null");
}

Check ScenarioSchema::flag()
{
    return simple([](const pf::Value& value) { return value.isBool(); }, "true or false");
}

Check ScenarioSchema::dictionary()
{
    return simple([](const pf::Value& value) { return value.isDictionary(); }, "a dictionary");
}

Check ScenarioSchema::number(double lowest, double highest, const char* expected)
{
    return [lowest, highest, expected](const pf::Value& value, const std::string& path, std::string& error) {
        // Booleans are turned away explicitly, so true cannot pass for a number. Both bounds are
        // included, and infinities and NaN are refused even where the bounds are wide.
        if (value.isNumber() && !value.isBool()) {
            double number = value.doubleValue();
            if (std::isfinite(number) && number >= lowest && number <= highest)
                return true;
        }
        return refuse(path, expected, value, error);
    };
}

bool ScenarioSchema::isWholeNumber(const pf::Value& value, int64_t lowest, uint64_t highest)
{
    switch (value.kind()) {
    case pf::Value::Kind::Int64: {
        int64_t number = value.int64Value();
        // A negative number skips the upper bound, because the cast would turn -1 into
        // 18446744073709551615 and refuse it. From 0 on, the cast keeps the value, and both sides
        // are compared unsigned.
        return number >= lowest && (number < 0 || uint64_t(number) <= highest);
    }
    case pf::Value::Kind::UInt64:
        return value.uint64Value() <= highest;
    case pf::Value::Kind::Double: {
        double number = value.doubleValue();
        // A number stored as a double counts as whole when it has no fraction: 3.0 passes and 3.5
        // does not.
        return std::isfinite(number) && std::trunc(number) == number && number >= double(lowest)
            && number <= double(highest);
    }
    default:
        return false;
    }
}

Check ScenarioSchema::wholeNumber(int64_t lowest, uint64_t highest, const char* expected)
{
    return [lowest, highest, expected](const pf::Value& value, const std::string& path, std::string& error) {
        return isWholeNumber(value, lowest, highest) || refuse(path, expected, value, error);
    };
}

Check ScenarioSchema::count()
{
    // The upper bound is the largest unsigned 64-bit value, so among stored integers only negative
    // ones are refused.
    return wholeNumber(0, std::numeric_limits<uint64_t>::max(), "a whole number from 0");
}

Check ScenarioSchema::unsigned32()
{
    return wholeNumber(0, UINT32_MAX, "a whole number from 0 to 4294967295");
}

Check ScenarioSchema::choice(std::initializer_list<const char*> names, const char* expected)
{
    // The names are copied into the check, since the list passed in does not outlive the call
    // while the check may run much later.
    std::vector<pf::String> choices(names.begin(), names.end());
    return [choices, expected](const pf::Value& value, const std::string& path, std::string& error) {
        for (const auto& name : choices) {
            if (value.isString() && value.stringValue() == name)
                return true;
        }
        return refuse(path, expected, value, error);
    };
}

Check ScenarioSchema::listOf(Check element, const char* expected)
{
    return [element, expected](const pf::Value& value, const std::string& path, std::string& error) {
        if (!value.isArray())
            return refuse(path, expected, value, error);
        const auto& list = value.arrayValue();
        for (size_t index = 0; index < list.size(); ++index) {
            // The index goes into the path, so the third element of "list" is reported as
            // "list[2]". An empty list passes.
            if (!element(list[index], path + "[" + std::to_string(index) + "]", error))
                return false;
        }
        return true;
    };
}

Check ScenarioSchema::tuple(Check element, size_t length, const char* expected)
{
    auto list = listOf(std::move(element), expected);
    return [list, length, expected](const pf::Value& value, const std::string& path, std::string& error) {
        // The length is tested before the elements, so a list of the wrong size is refused as a
        // whole and no element of it is looked at.
        if (!value.isArray() || value.arrayValue().size() != length)
            return refuse(path, expected, value, error);
        return list(value, path, error);
    };
}

Check ScenarioSchema::mapOf(Check element, const char* expected)
{
    // Any key is allowed and only the values are checked, unlike object, which knows its keys by
    // name.
    return [element, expected](const pf::Value& value, const std::string& path, std::string& error) {
        if (!value.isDictionary())
            return refuse(path, expected, value, error);
        for (const auto& [key, member] : value.dictionaryValue()) {
            if (!element(member, joined(path, key), error))
                return false;
        }
        return true;
    };
}

Check ScenarioSchema::object(Fields fields, std::vector<const char*> required)
{
    return [fields = std::move(fields), required = std::move(required)](
               const pf::Value& value, const std::string& path, std::string& error) {
        if (!value.isDictionary())
            return refuse(path, "a dictionary", value, error);
        const auto& dictionary = value.dictionaryValue();
        // Walks the keys that are present, not the fields that are allowed, and so finds unknown
        // keys as well. Should a name stand twice among the fields, the last check for it is used.
        for (const auto& [key, element] : dictionary) {
            const Check* check = nullptr;
            for (const auto& [name, fieldCheck] : fields) {
                if (key == name)
                    check = &fieldCheck;
            }
            if (!check) {
                // The key is outside text: quoted, so that the reason stays one line.
                error = (path.empty() ? std::string("the scenario") : path) + " holds an unknown key "
                    + shown(pf::Value(key));
                return false;
            }
            if (!(*check)(element, joined(path, key), error))
                return false;
        }
        // Runs after the keys that are present have passed, so a misspelled required key is
        // reported as unknown before the right name is reported as missing.
        for (const char* name : required) {
            if (!dictionary.contains(name)) {
                error = joined(path, name) + " is missing";
                return false;
            }
        }
        return true;
    };
}

Check ScenarioSchema::errorAnswer()
{
    auto details = object({ { "domain", text() }, { "code", wholeNumber(INT64_MIN, INT64_MAX, "a whole number") } });
    return [details](const pf::Value& value, const std::string& path, std::string& error) {
        // A dictionary is handed on as a whole, so a bad member is reported under its own path,
        // such as "error.code" for the path "error". Anything else has to be a bare whole number.
        if (value.isDictionary())
            return details(value, path, error);
        return isWholeNumber(value, INT64_MIN, INT64_MAX)
            || refuse(path, "an error code or a dictionary with a domain and a code", value, error);
    };
}
