#pragma once

#include "platform/foundation/String.h"

#include <vector>

namespace pf {

// Installed-application lookup. Applications live under a container root: what setContainerRoot() chose, else the
// environment variable VOXLET_CONTAINER_ROOT, else "<home>/Containers" (see StandardFolders). Layout under the root:
//   Applications/<bundle id>/       the app's data container (Documents/, Library/...); its presence means the app
//                                   is installed
//   Bundles/<bundle id>/            the app's bundle (Info.plist, resources); optional
//   Shared/AppGroup/<group id>/     a shared group container
// A group container belongs to every installed app; the lookup answers it when its folder exists.
class Applications {
public:
    static String containerRoot();
    static void setContainerRoot(const String& path); // a null path goes back to the environment's choice

    static bool isInstalled(const String& bundleIdentifier);
    // Null when the app is not installed.
    static String dataContainerPath(const String& bundleIdentifier);
    static String bundlePath(const String& bundleIdentifier);
    // Null when the app is not installed or the group folder does not exist.
    static String groupContainerPath(const String& bundleIdentifier, const String& groupIdentifier);
    // The calling process's own group container: "<root>/Shared/AppGroup/<group id>", whether it exists or not.
    static String ownGroupContainerPath(const String& groupIdentifier);

    // Where the folders would be; for tools that install an app into a root.
    static String dataContainerLocation(const String& bundleIdentifier);
    static String groupContainerLocation(const String& groupIdentifier);
};

} // namespace pf
