#pragma once

#include "platform/foundation/FormatArgument.h"

#include <type_traits>
#include <utility>

namespace pf {

template <typename Builder> class LazyLogArgument;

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
    // Runs the builder: a log makes its arguments only after the level check has passed.
    template <typename Builder>
    LogArgument(const LazyLogArgument<Builder>& lazy)
        : m_argument(lazy.build())
        , m_isPrivate(lazy.isPrivate())
    {
    }

    const FormatArgument& argument() const { return m_argument; }
    bool isPrivate() const { return m_isPrivate; }

private:
    FormatArgument m_argument;
    bool m_isPrivate { false };
};

// An argument whose value costs something to make (a description, a joined list): the builder is called once when
// the message is logged, and never when its level is off.
template <typename Builder> class LazyLogArgument {
public:
    explicit LazyLogArgument(Builder builder, bool isPrivate = false)
        : m_builder(std::move(builder))
        , m_isPrivate(isPrivate)
    {
    }

    FormatArgument build() const { return FormatArgument(m_builder()); }
    bool isPrivate() const { return m_isPrivate; }
    LazyLogArgument markedPrivate() const { return LazyLogArgument(m_builder, true); }

private:
    Builder m_builder;
    bool m_isPrivate;
};

// Wraps a callable taking no arguments whose result is a format argument. The callable may capture by reference:
// it runs inside the log call.
template <typename Builder>
requires std::is_constructible_v < FormatArgument, std::invoke_result_t < const std::decay_t<Builder>
& >> LazyLogArgument<std::decay_t<Builder>> Lazy(Builder&& builder)
{
    return LazyLogArgument<std::decay_t<Builder>>(std::forward<Builder>(builder));
}

// Marks a log argument as private: sinks show "<private>" in its place unless a test capture asks for the value.
template <typename T> LogArgument Private(const T& value)
{
    return LogArgument(FormatArgument(value), true);
}

// A private argument that is still built only when logged.
template <typename Builder> LazyLogArgument<Builder> Private(const LazyLogArgument<Builder>& lazy)
{
    return lazy.markedPrivate();
}

} // namespace pf
