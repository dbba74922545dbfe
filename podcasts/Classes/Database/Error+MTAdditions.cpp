/*
 * Puts a library error into the database log and, on request, raises it as an exception carrying
 * its domain and code.
 */
#include "platform/foundation/Exception.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/VextorOSLog.h"

#include <cstdlib>
#include <execinfo.h>

namespace Error_MTAdditions {

void logAndThrow(const pf::ErrorRef& receiver, bool shouldThrow)
{
    logAndThrow(receiver, shouldThrow, false);
}

void logAndThrow(const pf::ErrorRef& receiver, bool shouldThrow, bool printStackTrace)
{
    if (!receiver)
        return;
    MTInitializeLogCategories();
    MTLogCategoryDatabase.error("Library error: %@", receiver->description());
    if (printStackTrace)
        MTLogCategoryDatabase.error("Call stack:\n%@", callStackSymbols());
    // Raised last, so the error is already in the log whatever a catcher does with the exception.
    if (shouldThrow)
        pf::Exception::raise(kMTLibraryErrorException, receiver->description(),
            pf::Dictionary { { "domain", pf::Value(receiver->domain()) }, { "code", pf::Value(receiver->code()) } });
}

pf::String callStackSymbols()
{
    void* frames[64];
    int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    pf::String text("");
    if (!symbols)
        return text;
    std::string joined;
    // Frame 0 is this function's own, so the text starts with its caller.
    for (int index = 1; index < count; ++index) {
        joined += symbols[index];
        joined += '\n';
    }
    // backtrace_symbols allocates the pointers and texts as one block, so this single call
    // releases both.
    free(symbols);
    return pf::String(joined);
}

} // namespace Error_MTAdditions
