#pragma once

#include "platform/foundation/FormatArgument.h"
#include "platform/foundation/String.h"

#include <vector>

namespace pf {

// printf-style formatting plus %@ (a String, Value or Object description; "(null)" for null). Supports %d %i %u
// %o %x %X %f %F %e %E %g %G %a %A %c %C %s %S %p %% and %@, the flags "-+ #0'", width and precision (also "*"
// and "*n$"), length modifiers (hh h l ll q j z t L) and positional arguments ("%2$@").
//
// Formats may come from string tables, so every argument is checked against its specifier: a kind that does not
// fit writes "(bad argument)", a missing one "(missing argument)", and an unknown specifier is written as it
// stands. Nothing is ever read that was not passed.
String format(const String& format, const std::vector<FormatArgument>& arguments);

template <typename... Args>
requires(sizeof...(Args) != 1 || !(std::is_same_v<std::decay_t<Args>, std::vector<FormatArgument>> && ...)) String
    format(const String& formatString, const Args&... arguments)
{
    return format(formatString, std::vector<FormatArgument> { FormatArgument(arguments)... });
}

} // namespace pf
