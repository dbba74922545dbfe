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

// Made once and removed at exit; a plain array, so that it still stands when the exit handler runs.
const char* folder()
{
    static char path[] = "/tmp/fuzz-library-files-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(path))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
        return true;
    }();
    (void)made;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto database = std::filesystem::path(folder()) / "MTLibrary.sqlite";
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
