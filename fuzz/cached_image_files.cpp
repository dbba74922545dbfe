// Image files from outside through the image caches: the disk cache's copy path (header, orientation, thumbnail,
// square and byte-for-byte copy), its read of a stored entry, and the image store's read of an entry at a derived
// size. Whatever the bytes, nothing crashes, a stored copy is a JPEG no larger than the cache's maximum, and a read
// answers an image or nothing.
#include "framework/Cache/GVImageDiskCache.h"
#include "framework/Cache/GVImageStore.h"
#include "fuzz/ImageDecodeCheck.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageSource.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Made once and kept to the very end (the clean-up below runs among the static destructors).
const std::string& folder()
{
    static const std::string* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-image-cache-XXXXXX").string();
        return new std::string(::mkdtemp(pattern.data()));
    }();
    return *path;
}

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
} cleanup;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using fuzzsupport::require;
    constexpr double maximum = 48;
    auto& files = pf::FileManager::defaultManager();
    pf::String base(folder() + "/cache");
    static auto cache = GVImageDiskCache::create(base, maximum);
    pf::String input(folder() + "/input");
    files.writeFile(input, pf::Data(bytes, size));

    bool square = size > 0 && (bytes[size - 1] & 1);
    pf::String stored = cache->pathForKey("copy");
    files.removeItem(stored);
    bool copied = cache->copyImageFrom(pf::URL::fileURL(input), pf::URL::fileURL(stored), square, maximum);
    if (copied) {
        auto source = pf::ImageSource::create(files.contentsOfFile(stored));
        require(source && source->type() == pf::ImageCodecs::Type::JPEG);
        auto properties = source->propertiesAtIndex(0);
        require(properties.has_value());
        // A copy made without resizing keeps the source's own size; every other copy is bounded.
        auto original = pf::ImageSource::create(pf::Data(bytes, size));
        require(original != nullptr);
        if (cache->needsResizing(*original, maximum))
            require(properties->pixelWidth <= maximum && properties->pixelHeight <= maximum);
    } else {
        require(!files.fileExists(stored)); // a failed copy leaves nothing behind, not even part of a file
    }

    // The bytes as a stored entry: read back whole, or refused.
    files.writeFile(cache->pathForKey("entry"), pf::Data(bytes, size));
    if (auto image = cache->imageForKey("entry")) {
        require(image->bitmap() && image->bitmap()->width() >= 1 && image->bitmap()->height() >= 1);
        require(image->bitmap()->width() * image->bitmap()->height() <= pf::ImageCodecs::maximumDecodedPixels);
    }

    // The same bytes as a store's entry, read through a derived size: decoded, scaled down (never up) and kept.
    static auto store = GVImageStore::create("Fuzz", pf::String(folder()));
    store->clearCache();
    files.writeFile(store->diskCache()->pathForKey("entry"), pf::Data(bytes, size));
    auto whole = store->imageForKey("entry");
    auto small = store->imageForKey("entry", pf::Size(16, 16));
    require(static_cast<bool>(whole) == static_cast<bool>(small));
    if (small)
        require(small->size().width <= whole->size().width && small->size().height <= whole->size().height);
    store->diskCache()->workQueue()->sync([] {});
    return 0;
}
