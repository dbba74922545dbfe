// Feeds arbitrary bytes to library-processors' check of the library database as the database file: the check must
// answer, a refusal must give a one-line reason, and nothing may appear beside the file (no "-wal", no "-shm").
#include "tools/library-processors/LibraryFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        char pattern[] = "/tmp/fuzz-library-files-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto database = folder() / "MTLibrary.sqlite";
    std::ofstream(database, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    std::string reason;
    if (!LibraryFiles::checkDatabase(database.string(), &reason)
        && (reason.empty() || reason.find('\n') != std::string::npos))
        std::abort();
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder()))
        ++files;
    if (files != 1)
        std::abort();
    return 0;
}
