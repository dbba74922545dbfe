// ZIP archives arrive from outside: any bytes must extract inside the destination or fail, and never write
// beside it.
#include "framework/Utilities/GVCompressedArchive.h"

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
    GVCompressedArchive::extractZipArchiveFromSource(
        pf::URL::fileURL(pf::String(archive.string())), pf::URL::fileURL(pf::String(destination.string())));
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
