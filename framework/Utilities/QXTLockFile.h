#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

// An advisory lock between processes (or objects) that agree on a file path: a shared or exclusive whole-file lock
// in the system's open-file lock table, freed by unlock(), by destruction, or when the process ends. One object is
// used from one thread at a time; every failure answers false and leaves it unlocked.
class QXTLockFile : public pf::Object {
public:
    explicit QXTLockFile(const pf::String& path);
    ~QXTLockFile() override;

    const pf::String& path() const { return m_path; }
    bool locked() const { return m_locked; }

    // Waits as long as another holder keeps a conflicting lock. A locked object answers true at once, keeping its
    // kind of lock.
    bool lock(bool exclusive);
    // Takes the lock only when it is free now.
    bool tryLock(bool exclusive);
    // The file itself stays.
    void unlock();

    pf::String className() const override { return "QXTLockFile"; }

private:
    bool lockBlocking(bool exclusive, bool blocking);

    pf::String m_path;
    int m_fd { -1 };
    bool m_locked { false };
};
