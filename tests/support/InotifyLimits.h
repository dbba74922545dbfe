#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// A figure of /proc/sys/fs/inotify ("max_user_instances", "max_user_watches"); -1 when it cannot be read.
inline long inotifyLimit(const std::string& name)
{
    std::ifstream in("/proc/sys/fs/inotify/" + name);
    long value = -1;
    in >> value;
    return in ? value : -1;
}

// How many watches take a test past the user's inotify instance limit, whatever the machine's limit is: the limit and
// a few more. 0, with the reason, when the limits cannot be read or the user's watches leave too little room (every
// other program of the user has its share of both).
inline long countPastTheInstanceLimit(std::string& whyNot)
{
    long instances = inotifyLimit("max_user_instances");
    long watches = inotifyLimit("max_user_watches");
    if (instances <= 0 || watches <= 0) {
        whyNot = "the inotify limits cannot be read";
        return 0;
    }
    long count = instances + 16;
    if (watches < 2 * count) {
        whyNot = "the kernel allows " + std::to_string(watches) + " watches, too few for " + std::to_string(count);
        return 0;
    }
    return count;
}

// How many inotify instances this process holds open.
inline int openInotifyInstances()
{
    int count = 0;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored).string() == "anon_inode:inotify")
            ++count;
    }
    return count;
}

} // namespace testsupport
