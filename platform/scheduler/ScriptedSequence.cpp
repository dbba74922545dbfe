/*
 * Turns a scenario's array into steps and deals out one answer per call. Loading builds the steps
 * in a local list and installs it only after the whole array has passed. The cursor is a step
 * index plus a count of the uses taken from that step, and it stops on the last step, which is why
 * that answer repeats. The class does no locking, so callers that share a sequence must take
 * turns.
 */
#include "platform/scheduler/ScriptedSequence.h"

#include <climits>
#include <string>

namespace pf {

namespace {

    ErrorRef sequenceError(size_t index, const char* problem)
    {
        return Error::make("SchedulerScenarioErrorDomain", 1,
            Dictionary { { LocalizedDescriptionKey, Value("entry " + std::to_string(index) + ": " + problem) } });
    }

    bool isWholeNumber(const Value& value)
    {
        return value.isInteger()
            || (value.kind() == Value::Kind::Double && value.doubleValue() == static_cast<double>(value.int64Value()));
    }

} // namespace

bool ScriptedSequence::load(const Value& list, BareNumbers bareNumbers, ErrorRef* error)
{
    // The old script goes first, so a failed or absent list leaves the sequence on its fallback
    // instead of on stale answers.
    m_steps.clear();
    m_step = 0;
    m_usedOfStep = 0;
    if (list.isNone())
        return true;
    if (!list.isArray()) {
        setError(error, sequenceError(0, "the list is not an array"));
        return false;
    }
    std::vector<Step> steps;
    size_t index = 0;
    for (auto& entry : list.arrayValue()) {
        Step step { {}, 1 };
        // A bool is turned away here and, being no dictionary, ends in the error of the last
        // branch.
        if (entry.isNumber() && !entry.isBool()) {
            if (!isWholeNumber(entry)) {
                setError(error, sequenceError(index, "not a whole number"));
                return false;
            }
            if (bareNumbers == BareNumbers::Values)
                step.answer.value = entry.int64Value();
            else
                step.answer.errorNumber = static_cast<int>(entry.int32Value());
        } else if (entry.isDictionary()) {
            auto& dictionary = entry.dictionaryValue();
            auto& value = dictionary["value"];
            auto& errorNumber = dictionary["error"];
            auto& times = dictionary["times"];
            // Both sides are "present" flags, so equality catches both keys given as well as
            // neither: { "times": 2 } compares false with false and is refused.
            if (!value.isNone() == !errorNumber.isNone()) {
                setError(error, sequenceError(index, "needs exactly one of \"value\" and \"error\""));
                return false;
            }
            if ((!value.isNone() && !isWholeNumber(value)) || (!errorNumber.isNone() && !isWholeNumber(errorNumber))) {
                setError(error, sequenceError(index, "not a whole number"));
                return false;
            }
            // A zero would jam next(): 0 < 0 is false, so the cursor could not leave that step.
            if (!times.isNone() && (!isWholeNumber(times) || times.int64Value() < 1)) {
                setError(error, sequenceError(index, "\"times\" must be a positive whole number"));
                return false;
            }
            step.answer.value = value.int64Value();
            step.answer.errorNumber = static_cast<int>(errorNumber.int32Value());
            step.times = times.isNone() ? 1 : times.uint64Value();
        } else {
            setError(error, sequenceError(index, "neither a number nor a dictionary"));
            return false;
        }
        steps.push_back(step);
        ++index;
    }
    m_steps = std::move(steps);
    return true;
}

ScriptedAnswer ScriptedSequence::next()
{
    if (m_steps.empty())
        return m_fallback;
    Step& step = m_steps[m_step];
    if (m_usedOfStep < step.times) {
        ++m_usedOfStep;
        // The cursor moves on with the step's last use, while the reference still names the old
        // step for the return. [5, { "value": 7, "times": 2 }] read as values answers 5, 7, 7 and
        // then 7 for good.
        if (m_usedOfStep == step.times && m_step + 1 < m_steps.size()) {
            ++m_step;
            m_usedOfStep = 0;
        }
        return step.answer;
    }
    // The last step, used up: it repeats.
    return step.answer;
}

} // namespace pf
