/*
 * Wraps one descriptor-based file lock. Both ways to lock share one routine and differ only in
 * whether it waits. The descriptor is meaningful just while the locked flag is set, so a repeated
 * unlock() does nothing.
 */
#include "framework/Utilities/QXTLockFile.h"

#include "platform/fs/FileLock.h"

QXTLockFile::QXTLockFile(const pf::String& path)
    : m_path(path)
{
}

QXTLockFile::~QXTLockFile()
{
    unlock();
}

bool QXTLockFile::lock(bool exclusive)
{
    return lockBlocking(exclusive, true);
}

bool QXTLockFile::tryLock(bool exclusive)
{
    return lockBlocking(exclusive, false);
}

bool QXTLockFile::lockBlocking(bool exclusive, bool blocking)
{
    if (m_locked)
        return true;
    if (m_path.isEmpty())
        return false;
    m_fd = pf::FileLock::acquire(m_path.utf8(), exclusive, blocking);
    m_locked = m_fd >= 0;
    return m_locked;
}

void QXTLockFile::unlock()
{
    if (!m_locked)
        return;
    pf::FileLock::release(m_fd);
    m_fd = -1;
    m_locked = false;
}
