#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

// The engine's process-wide slots, filled by the host, and the per-asset cache folders.
class KRAssetEngine {
public:
    // Each slot holds one object the host sets; the slots may be read and set from any thread.
    static pf::ObjectRef appInfoMgr();
    static void setAppInfoMgr(const pf::ObjectRef&);
    static pf::ObjectRef storeMgr();
    static void setStoreMgr(const pf::ObjectRef&);
    static pf::ObjectRef proofingMgr();
    static void setProofingMgr(const pf::ObjectRef&);
    static pf::ObjectRef libraryMgr();
    static void setLibraryMgr(const pf::ObjectRef&);

    // "<caches>/AssetInfo/<type>/<first two characters of the id, or KR>/<id>", created with its intermediates.
    // An empty type or id, or one that is "." or holds "/", ".." or NUL, is a contract violation (PF_ASSERT_PARAM's
    // exception): it would name a folder outside the caches. A folder that cannot be created raises
    // InternalInconsistencyException "Could not create cache [path: ...] ...".
    static pf::String cachePathForAssetType(const pf::String& assetType, const pf::String& assetID);
    // The same with the type "KR".
    static pf::String cachePathForAssetID(const pf::String& assetID);

    // Whether the text can stand as one folder name under the caches.
    static bool isSafePathComponent(const pf::String&);
};
