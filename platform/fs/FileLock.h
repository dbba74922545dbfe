#pragma once

#include <string>

namespace pf::FileLock {

// Advisory whole-file locks between processes (flock). The lock belongs to the open descriptor: it goes when the
// descriptor is closed or the process ends.

// Opens the path read-only (creating it, mode 0666 less the process's mask, when missing), close-on-exec, and takes a
// shared or exclusive lock, waiting for it when blocking. Answers the descriptor holding the lock, or -1 (nothing
// left open) when the file cannot be opened or the lock is not granted.
int acquire(const std::string& path, bool exclusive, bool blocking);
// Unlocks and closes a descriptor from acquire().
void release(int fd);

} // namespace pf::FileLock
