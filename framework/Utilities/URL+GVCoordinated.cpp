/*
 * Runs the accessor either directly or under a file coordinator made for that one call, depending
 * on the platform release.
 */
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/URL+GVCoordinated.h"
#include "platform/dispatch/Queue.h"

namespace URL_GVCoordinated {

bool coordinateReadingItemAtURL(const pf::URL& url, uint64_t options, pf::ErrorRef* error, const Accessor& accessor)
{
    if (!isRel0500OrLater()) {
        // The direct path leaves error untouched and reports true whatever the accessor did, so
        // the accessor must record its own failures.
        accessor(url);
        return true;
    }
    // The log entry is only a warning; the coordinated read still goes ahead.
    if (pf::dispatch::Queue::isMainThread()) {
        GVLogger::sharedLogger()->logFile("URL+GVCoordinated.cpp", __LINE__,
            "This should not be called from the foreground thread. [URL: %@]", url.absoluteString());
    }
    pf::FileCoordinator coordinator;
    return coordinator.coordinateReadingItemAtURL(url, options, error, accessor);
}

bool coordinateWritingItemAtURL(const pf::URL& url, uint64_t options, pf::ErrorRef* error, const Accessor& accessor)
{
    if (!isRel0500OrLater()) {
        accessor(url);
        return true;
    }
    pf::FileCoordinator coordinator;
    return coordinator.coordinateWritingItemAtURL(url, options, error, accessor);
}

} // namespace URL_GVCoordinated
