#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The pieces the tools check their scenario files with, before any scripted service sees them. The services read
// what they know and take a value of the wrong kind as absent, so without a check a delay of "soon", a duration of
// "long" or a misspelt key would quietly script something else than the file says.
//
// A check looks at the value found at a path ("send[0].delay") and answers false with a one-line reason that names
// the path, what it must hold and what it holds ("send[0].delay must be ..., not \"soon\"").
class ScenarioSchema {
public:
    using Check = std::function<bool(const pf::Value&, const std::string& path, std::string& error)>;
    using Fields = std::vector<std::pair<const char*, Check>>;

    // The whole scenario: a dictionary checked by `check`; the reason names the field that is wrong.
    static bool checkScenario(const pf::Value& scenario, const Check& check, std::string& error);

    static Check text();
    static Check textOrNull();
    static Check flag();
    static Check dictionary();
    // A finite number (integer or real, not a flag) from `lowest` to `highest`.
    static Check number(double lowest, double highest, const char* expected);
    // A whole number from `lowest` to `highest`, written as an integer or as a real without a fraction.
    static Check wholeNumber(int64_t lowest, uint64_t highest, const char* expected);
    static Check count(); // a whole number from 0
    static Check unsigned32();
    static Check choice(std::initializer_list<const char*> names, const char* expected);
    static Check listOf(Check element, const char* expected);
    // A list of exactly `length` elements, each checked.
    static Check tuple(Check element, size_t length, const char* expected);
    // A dictionary whose values are each checked; its keys are free.
    static Check mapOf(Check element, const char* expected);
    // A dictionary that holds only the given keys, each checked, and every required one.
    static Check object(Fields fields, std::vector<const char*> required = {});
    // An error a scripted service answers with: a code of the service's own domain, or a domain and a code.
    static Check errorAnswer();

    static bool isWholeNumber(const pf::Value&, int64_t lowest, uint64_t highest);
    // The value as JSON, cut to a length that keeps a reason on one line.
    static std::string shown(const pf::Value&);
    static bool refuse(const std::string& path, const char* expected, const pf::Value&, std::string& error);
};
