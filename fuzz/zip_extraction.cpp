// ZIP archives arrive from outside: any bytes must extract inside the destination or fail, and never write
// beside it.
#include "framework/Utilities/GVCompressedArchive.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder()
{
    static fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "voxlet-zip-fuzz-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& folder = workFolder();
    auto archive = folder / "input.zip";
    auto destination = folder / "out" / "inner";
    std::error_code ignored;
    fs::remove_all(folder / "out", ignored);
    fs::create_directories(destination);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A low bound keeps each run small; what it guards is the same at any size.
    constexpr uint64_t bound = 1 << 20;
    pf::ErrorRef error;
    GVCompressedArchive::runCopierWithOptions(
        { { "extractPKZip", true }, { GVCompressedArchive::maximumExpandedSizeOption, pf::Value(bound) } },
        pf::URL::fileURL(pf::String(archive.string())), pf::URL::fileURL(pf::String(destination.string())), &error);
    uint64_t written = 0;
    for (auto& entry : fs::recursive_directory_iterator(destination, ignored)) {
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored))
            written += entry.file_size(ignored);
    }
    if (written > bound)
        __builtin_trap();
    // A refused extraction takes back all it wrote.
    if (error && error->code() == EFBIG && !fs::is_empty(destination, ignored))
        __builtin_trap();
    // Everything written lies under the destination: the folder around it holds only the destination.
    for (auto& entry : fs::directory_iterator(folder / "out")) {
        if (entry.path() != destination)
            __builtin_trap();
    }
    for (auto& entry : fs::directory_iterator(folder)) {
        if (entry.path() != archive && entry.path() != folder / "out")
            __builtin_trap();
    }
    for (auto& entry : fs::recursive_directory_iterator(destination, ignored)) {
        if (!entry.is_symlink())
            continue;
        auto target = fs::read_symlink(entry.path(), ignored);
        if (target.is_absolute())
            __builtin_trap();
    }
    return 0;
}
