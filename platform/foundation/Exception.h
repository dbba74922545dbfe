/*
 * Defines the exception type that carries a name, a reason and user info, the common names for it,
 * and a macro that checks parameters. Handlers tell the cases apart by name(), since they all
 * share one C++ type.
 */
#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

#include <exception>
#include <string>

namespace pf {

inline constexpr const char* InvalidArgumentException = "InvalidArgumentException";
inline constexpr const char* InternalInconsistencyException = "InternalInconsistencyException";
inline constexpr const char* RangeException = "RangeException";
inline constexpr const char* GenericException = "GenericException";

// Deriving from std::exception lets general handlers catch it and print what().
class Exception : public std::exception {
public:
    Exception(const String& name, const String& reason, const Dictionary& userInfo = {});

    const String& name() const { return m_name; }
    const String& reason() const { return m_reason; }
    const Dictionary& userInfo() const { return m_userInfo; }

    // "name: reason"
    const char* what() const noexcept override { return m_what.c_str(); }

    // Marked noreturn, so callers need no return statement after it.
    [[noreturn]] static void raise(const String& name, const String& reason, const Dictionary& userInfo = {});

private:
    String m_name;
    String m_reason;
    Dictionary m_userInfo;
    // Stored because what() is noexcept and returns a bare pointer: the text must already exist
    // and last as long as the exception.
    std::string m_what;
};

// Kept out of the macro, which leaves a test and one call at each use. The condition is evaluated
// once, in debug and release builds alike.
[[noreturn]] void throwInvalidParameter(const char* conditionText);

} // namespace pf

// A contract violation: throws InternalInconsistencyException "Invalid parameter not satisfying: <condition>".
#define PF_ASSERT_PARAM(condition)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::pf::throwInvalidParameter(#condition);                                                                   \
    } while (0)
