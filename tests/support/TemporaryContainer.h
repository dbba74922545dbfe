#pragma once

#include "platform/foundation/String.h"

namespace testsupport {

// A fresh folder that serves as the container root and the home for as long as the object lives: installed apps,
// group containers and every preference suite (the process's own included) go there. On the way out it drops the
// shared instances and suite objects, points the platform back at the environment's folders and removes the folder.
class TemporaryContainer {
public:
    TemporaryContainer();
    ~TemporaryContainer();
    TemporaryContainer(const TemporaryContainer&) = delete;
    TemporaryContainer& operator=(const TemporaryContainer&) = delete;

    const pf::String& root() const { return m_root; }
    // Drops shared instances and preference suite objects without touching the files.
    static void resetProcessState();

private:
    pf::String m_root;
};

} // namespace testsupport
