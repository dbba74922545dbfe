/*
 * Passes on the platform's standard folder paths as they come, looked up on each call and not
 * cached here.
 */
#include "framework/Utilities/Application+GVCompatibility.h"
#include "platform/fs/StandardFolders.h"

namespace Application_GVCompatibility {

pf::String applicationCacheDirectory()
{
    return pf::StandardFolders::caches();
}

pf::String applicationDocumentsDirectory()
{
    return pf::StandardFolders::documents();
}

} // namespace Application_GVCompatibility
