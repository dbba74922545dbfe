#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace testsupport {

// Every file of a folder by name, with its size and modification time (ns): equal listings taken before and after
// some work show that it created, removed and changed nothing there.
using FolderListing = std::map<std::string, std::pair<uintmax_t, int64_t>>;

inline FolderListing folderListing(const std::filesystem::path& folder)
{
    FolderListing files;
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat info { };
        stat(entry.path().c_str(), &info);
        files[entry.path().filename().string()]
            = { static_cast<uintmax_t>(info.st_size), info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
    }
    return files;
}

} // namespace testsupport
