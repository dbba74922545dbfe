#pragma once

#include "platform/foundation/FormatArgument.h"

#include <type_traits>
#include <utility>

namespace pf {

// One argument of a log message: a format argument, marked private when it carries user data.
class LogArgument {
public:
    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, LogArgument> && std::is_constructible_v<FormatArgument, const T&>)
        LogArgument(const T& value)
        : m_argument(value)
    {
    }
    LogArgument(FormatArgument argument, bool isPrivate)
        : m_argument(std::move(argument))
        , m_isPrivate(isPrivate)
    {
    }

    const FormatArgument& argument() const { return m_argument; }
    bool isPrivate() const { return m_isPrivate; }

private:
    FormatArgument m_argument;
    bool m_isPrivate { false };
};

// Marks a log argument as private: sinks show "<private>" in its place unless a test capture asks for the value.
template <typename T> LogArgument Private(const T& value)
{
    return LogArgument(FormatArgument(value), true);
}

} // namespace pf
