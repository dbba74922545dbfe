// Feeds arbitrary bytes to the image list as its file and draws the placeholder of every name it lists: whatever
// size an entry claims, a placeholder is either refused or of a size an image may have, and no image context is left
// open behind it.
#include "platform/foundation/JSONReader.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Made once and removed at exit; a plain array, so that it still stands when the exit handler runs.
const char* manifestPath()
{
    static char path[] = "/tmp/fuzz-image-manifest-XXXXXX";
    static const bool made = [] {
        int fd = mkstemp(path);
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { unlink(path); });
        return true;
    }();
    (void)made;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(manifestPath(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    pf::ImageManifest::setPath(pf::String::fromUTF8Lossy(manifestPath()));

    pf::Value list = pf::JSONReader::read(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, entry] : list.dictionaryValue()["images"].dictionaryValue()) {
        auto image = pf::ImageManifest::placeholder(name);
        if (pf::ImageContext::current())
            std::abort();
        if (image && !pf::ImageCodecs::pixelSizeAllowed(image->bitmap()->width(), image->bitmap()->height()))
            std::abort();
    }
    return 0;
}
