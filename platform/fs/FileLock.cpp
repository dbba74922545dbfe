/*
 * Takes and drops flock locks on files opened for that purpose, retrying calls that a signal
 * interrupts; the caller owns the descriptor from acquire() until it passes it to release().
 */
#include "platform/fs/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pf::FileLock {

int acquire(const std::string& path, bool exclusive, bool blocking)
{
    if (path.empty())
        return -1;
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // With LOCK_NB a lock held elsewhere makes flock fail at once, which ends as -1 below.
    int operation = (exclusive ? LOCK_EX : LOCK_SH) | (blocking ? 0 : LOCK_NB);
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void release(int fd)
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

} // namespace pf::FileLock
