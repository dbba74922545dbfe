#pragma once

#include "platform/foundation/String.h"

namespace pf {

// The user's folders. They all live under one home folder, so that tests and the host never touch the real home:
// the home is what setHome() chose, else the environment variable VOXLET_HOME, else "<tmp>/voxlet-home-<uid>".
// Layout under the home:
//   Documents/                  documents
//   Library/Caches/             caches
//   Library/Preferences/        user defaults
//   Library/Application Support/
//   tmp/                        temporary files
// The folders are not created by asking for them; callers create what they write to.
class StandardFolders {
public:
    static String home();
    static void setHome(const String& path); // a null path goes back to the environment's choice

    static String documents();
    static String caches();
    static String preferences();
    static String applicationSupport();
    static String temporary();
};

} // namespace pf
