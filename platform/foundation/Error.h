#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>

namespace pf {

// User-info key of an error's human-readable description.
inline constexpr const char* LocalizedDescriptionKey = "LocalizedDescription";
// User-info key of the error that caused this one.
inline constexpr const char* UnderlyingErrorKey = "UnderlyingError";

class Error;
using ErrorRef = std::shared_ptr<const Error>;

class Error {
public:
    Error(const String& domain, int64_t code, const Dictionary& userInfo = {});

    static ErrorRef make(const String& domain, int64_t code, const Dictionary& userInfo = {});

    const String& domain() const { return m_domain; }
    int64_t code() const { return m_code; }
    const Dictionary& userInfo() const { return m_userInfo; }

    // The user info's LocalizedDescription when it holds a string, else a generic sentence naming domain and code.
    String localizedDescription() const;
    // "Error Domain=<domain> Code=<code> "<localizedDescription>""
    String description() const;

    friend bool operator==(const Error&, const Error&);

private:
    String m_domain;
    int64_t m_code;
    Dictionary m_userInfo;
};

// Stores the error in the caller's slot when there is one.
inline void setError(ErrorRef* slot, ErrorRef error)
{
    if (slot)
        *slot = std::move(error);
}

} // namespace pf
