// The sidecar bookmark file lies in a folder another application writes: any bytes must merge into the annotation
// store or be refused, never crash, and the generation default must hold the file's generation only when it read as a
// positive number.
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationProvider.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationSidecarConsumer.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* fileName = "Bookmarks.plist";

std::shared_ptr<KRAnnotationProvider> provider()
{
    static std::shared_ptr<KRAnnotationProvider> shared = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sidecar-merge-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        pf::String home(pattern);
        pf::StandardFolders::setHome(home);
        pf::CloudContainer::shared().setSharedMediaRoot(home.appendingPathComponent("Media"));
        pf::FileManager::defaultManager().createDirectory(KRAnnotationSidecarProducer::defaultSidecarDirectory(), true);
        return std::make_shared<KRAnnotationProvider>(false);
    }();
    return shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto store = provider();
    auto consumer = KRAnnotationSidecarConsumer::initWithName(fileName);
    pf::FileManager::defaultManager().writeFile(consumer->filePath(), pf::Data(data, size));
    bool completed = false;
    consumer->mergeIntoAnnotationProvider(store, [&] { completed = true; });
    if (!completed)
        std::abort();
    const pf::Value& generation = consumer->generation();
    bool positive = generation.isNumber() && generation.int64Value() > 0;
    pf::Value cached = pf::UserDefaults::standard()->objectForKey(consumer->generationCacheKey());
    if (positive ? !(cached == generation) : !cached.isNone())
        std::abort();
    return 0;
}
