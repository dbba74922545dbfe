#pragma once

#include "platform/foundation/Error.h"

// The name of the exception that logAndThrow raises.
inline constexpr const char* kMTLibraryErrorException = "MTLibraryErrorException";

// How the library reports an error of a failed fetch or save: log it to the database category and, when asked to
// throw, raise kMTLibraryErrorException with the error's description as the reason and the error's domain and code
// in the user info. A null error does nothing.
namespace Error_MTAdditions {

void logAndThrow(const pf::ErrorRef& receiver, bool shouldThrow);
// printStackTrace also logs the caller's stack.
void logAndThrow(const pf::ErrorRef& receiver, bool shouldThrow, bool printStackTrace);

// The calling thread's stack, one description per frame, innermost first.
pf::String callStackSymbols();

} // namespace Error_MTAdditions
