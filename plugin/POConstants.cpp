/*
 * Holds the plug-in's two log handles and creates both under a single once-flag, counting the
 * creation so that a test can check it was not repeated.
 */
#include "plugin/POConstants.h"

#include <atomic>
#include <mutex>

pf::Log POLogContextCommand;
pf::Log POLogContextSync;

namespace {
std::once_flag creationOnce;
std::atomic<uint32_t> creationCount { 0 };
}

void POLogInitIfNeeded()
{
    std::call_once(creationOnce, [] {
        POLogContextCommand = pf::Log::create(POLoggingSubsystem, POLoggingContextCommand);
        POLogContextSync = pf::Log::create(POLoggingSubsystem, POLoggingContextSync);
        creationCount.fetch_add(1);
    });
}

uint32_t POLogCreationCount()
{
    return creationCount.load();
}
