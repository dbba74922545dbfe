#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <vector>

namespace pf {

// One scripted answer of a stand-in service: a value, or a failure with an error number.
struct ScriptedAnswer {
    int64_t value { 0 };
    int errorNumber { 0 }; // 0: the call succeeds with value

    bool operator==(const ScriptedAnswer&) const = default;
};

// The answers a stand-in gives to successive calls of one kind, read from a scenario array. An entry is a number
// (the answer's value, or its error number where the list is of error numbers) or a dictionary with "value" or
// "error" and an optional "times" (default 1). The last answer repeats once the list is used up; an empty list
// always gives the fallback.
class ScriptedSequence {
public:
    enum class BareNumbers { Values, ErrorNumbers };

    ScriptedSequence() = default;
    explicit ScriptedSequence(ScriptedAnswer fallback)
        : m_fallback(fallback)
    {
    }

    // False, with an error naming the entry, when the list is not of the forms above; the sequence is then empty.
    bool load(const Value& list, BareNumbers, ErrorRef* error = nullptr);

    ScriptedAnswer next();

private:
    struct Step {
        ScriptedAnswer answer;
        uint64_t times;
    };

    std::vector<Step> m_steps;
    size_t m_step { 0 };
    uint64_t m_usedOfStep { 0 };
    ScriptedAnswer m_fallback;
};

} // namespace pf
