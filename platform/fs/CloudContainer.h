#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {

// What the cloud document service says about one item.
struct UbiquitousItemValues {
    bool isUbiquitous { false };
    bool hasUnresolvedConflicts { false };
    bool isDownloaded { false };
    bool isDownloading { false };
    bool isUploaded { false };
    bool isUploading { false };
};

// The scripted stand-in for the cloud document container. A test or a scenario says which container identifiers
// have a folder (none has one by default) and what the service knows of each item; the container records every
// download it is asked to start. Any thread may use it.
class CloudContainer {
public:
    static CloudContainer& shared();

    // The container folder for the identifier; a null URL when the script gives none.
    URL URLForUbiquityContainerIdentifier(const String& identifier) const;
    void setContainerURL(const String& identifier, const URL&);

    // A path the script does not know answers every value NO.
    UbiquitousItemValues valuesForItem(const String& path) const;
    // Whether the service knows the item at all (its values exist).
    bool hasValuesForItem(const String& path) const;
    void setValuesForItem(const String& path, const UbiquitousItemValues&);

    // Records the request; fails with the scripted error when there is one for the path.
    bool startDownloadingUbiquitousItem(const String& path, ErrorRef* error = nullptr);
    void setDownloadError(const String& path, ErrorRef);
    std::vector<String> downloadRequests() const;

    // The folder that stands for the device's shared media folder ("/var/mobile/Media" on the device); the real
    // path when none is set.
    String sharedMediaRoot() const;
    void setSharedMediaRoot(const String&);

    // Forgets the whole script and the record.
    void reset();

private:
    mutable std::mutex m_lock;
    std::map<String, URL> m_containers;
    std::map<String, UbiquitousItemValues> m_items;
    std::map<String, ErrorRef> m_downloadErrors;
    std::vector<String> m_downloadRequests;
    String m_sharedMediaRoot;
};

} // namespace pf
