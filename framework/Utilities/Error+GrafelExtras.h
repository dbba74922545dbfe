#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

// Logging of an error with the errors it gathers under "DetailedErrors".
namespace Error_GrafelExtras {

inline constexpr const char* DetailedErrorsKey = "DetailedErrors";

// A platform error is not itself an object a dynamic value can hold; sub-errors travel in this box.
class ErrorBox : public pf::Object {
public:
    explicit ErrorBox(pf::ErrorRef error)
        : m_error(std::move(error))
    {
    }
    pf::String className() const override { return "ErrorBox"; }
    pf::String description() const override;
    const pf::ErrorRef& error() const { return m_error; }

private:
    pf::ErrorRef m_error;
};

// Writes the error and, recursively, its detailed errors to the platform's default log.
void logRecursively(const pf::Error&);

} // namespace Error_GrafelExtras
