/*
 * Holds four process-wide object slots and builds the cache folder for an asset. The slot
 * accessors go through one locked read and one locked write, chosen by member pointer. Cache paths
 * are checked, split by the start of the id and created on disk before they are returned.
 */
#include "framework/Kestrun/Core/KRAssetEngine.h"

#include "framework/Utilities/Application+GVCompatibility.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/FileManager.h"

#include <mutex>

namespace {

struct Slots {
    std::mutex lock;
    pf::ObjectRef appInfoMgr;
    pf::ObjectRef storeMgr;
    pf::ObjectRef proofingMgr;
    pf::ObjectRef libraryMgr;
};

Slots& slots()
{
    static Slots* instance = new Slots; // lives for the process, as the slots do
    return *instance;
}

// Returns a copy of the reference taken under the lock, so the object stays alive for the caller
// even if the slot is then replaced.
pf::ObjectRef readSlot(pf::ObjectRef Slots::*slot)
{
    std::lock_guard guard(slots().lock);
    return slots().*slot;
}

void writeSlot(pf::ObjectRef Slots::*slot, const pf::ObjectRef& object)
{
    pf::ObjectRef old;
    {
        std::lock_guard guard(slots().lock);
        // Setting the same object again changes nothing.
        if (slots().*slot == object)
            return;
        old = std::exchange(slots().*slot, object);
    }
    // The old object is let go outside the lock: its destructor may call back into the engine.
}

} // namespace

pf::ObjectRef KRAssetEngine::appInfoMgr()
{
    return readSlot(&Slots::appInfoMgr);
}
void KRAssetEngine::setAppInfoMgr(const pf::ObjectRef& object)
{
    writeSlot(&Slots::appInfoMgr, object);
}
pf::ObjectRef KRAssetEngine::storeMgr()
{
    return readSlot(&Slots::storeMgr);
}
void KRAssetEngine::setStoreMgr(const pf::ObjectRef& object)
{
    writeSlot(&Slots::storeMgr, object);
}
pf::ObjectRef KRAssetEngine::proofingMgr()
{
    return readSlot(&Slots::proofingMgr);
}
void KRAssetEngine::setProofingMgr(const pf::ObjectRef& object)
{
    writeSlot(&Slots::proofingMgr, object);
}
pf::ObjectRef KRAssetEngine::libraryMgr()
{
    return readSlot(&Slots::libraryMgr);
}
void KRAssetEngine::setLibraryMgr(const pf::ObjectRef& object)
{
    writeSlot(&Slots::libraryMgr, object);
}

bool KRAssetEngine::isSafePathComponent(const pf::String& component)
{
    // A single "." has its own test because the search for ".." below does not catch it.
    if (component.isEmpty() || component == pf::String("."))
        return false;
    for (char16_t unit : component.characters()) {
        if (unit == u'/' || unit == u'\0')
            return false;
    }
    // Refuses ".." anywhere, so "a..b" fails while "a.b" passes.
    return !component.contains("..");
}

pf::String KRAssetEngine::cachePathForAssetType(const pf::String& assetType, const pf::String& assetID)
{
    PF_ASSERT_PARAM(assetID.length());
    PF_ASSERT_PARAM(assetType.length());
    PF_ASSERT_PARAM(isSafePathComponent(assetID));
    PF_ASSERT_PARAM(isSafePathComponent(assetType));

    // Spreads assets over subfolders: id "AB12" goes to AB/AB12, while the one-character id "7"
    // goes to KR/7. The shard needs no check of its own, since an id starting with ".." has
    // already been refused.
    pf::String shard = assetID.length() < 2 ? pf::String("KR") : assetID.substringTo(2);
    pf::String path = Application_GVCompatibility::applicationCacheDirectory()
                          .appendingPathComponent("AssetInfo")
                          .appendingPathComponent(assetType)
                          .appendingPathComponent(shard)
                          .appendingPathComponent(assetID);
    pf::ErrorRef error;
    // Runs on every call, so asking for a path also touches the disk and may raise.
    if (!pf::FileManager::defaultManager().createDirectory(path, true, &error)) {
        pf::Exception::raise(pf::InternalInconsistencyException,
            pf::format("Could not create cache [path: %@] %@", path,
                error ? error->localizedDescription() : pf::String("(null)")));
    }
    return path;
}

pf::String KRAssetEngine::cachePathForAssetID(const pf::String& assetID)
{
    // Here "KR" is the type folder, so id "7" ends in AssetInfo/KR/KR/7.
    return cachePathForAssetType("KR", assetID);
}
