#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationSidecarProducer.h"

#include <set>

// Reads the sidecar file and merges its newer entries into the store: an entry without a stored counterpart is
// inserted, one newer (in whole seconds) than its stored counterpart is applied to it, and one whose counterpart is a
// tombstone is never applied. The file comes from another application, so its parts are checked before use: the
// container must be a dictionary, "Generation" an unsigned number, "Wrapper-Revision" decimal digits no higher than
// the current annotation version, the bookmark list an array; entries that are not dictionaries, or hold a value of
// the wrong kind (a date that is negative, not finite or out of range included), are skipped. When the stored
// annotations cannot be read, nothing is merged rather than every entry inserted again.
//
// A merge stores the file's generation as the "-Generation" default, and a file without one removes it. The file's
// timestamp is taken on the first read and kept for the object's life.
class KRAnnotationSidecarConsumer : public KRAnnotationSidecarProducer {
public:
    static std::shared_ptr<KRAnnotationSidecarConsumer> initWithName(const pf::String& name);
    explicit KRAnnotationSidecarConsumer(const pf::String& name)
        : KRAnnotationSidecarProducer(name)
    {
    }

    static pf::String doesNotExistTimestamp() { return "DidNotExist"; }
    // Each entry's uuid, or the empty string.
    static std::vector<pf::String> annotationUuidsFromDictionaryRepresentations(const pf::Array&);
    // Each entry's last modification, or the number 0.
    static pf::Array modificationDatesFromDictionaryRepresentations(const pf::Array&);

    const pf::Array& bookmarks() const { return m_bookmarks; }
    const pf::String& timestamp() const { return m_timestamp; }
    const std::set<pf::String>& acknowledgedMismatchingAssetIDs() const { return m_acknowledgedMismatchingAssetIDs; }

    pf::String timestampCacheKey() const;
    // "HH:mm:ss;yyyy-MM-dd" of the file's modification time (null without one), or "DidNotExist"; also kept.
    pf::String fileTimestamp();
    bool isChangedTimestamp() const { return true; }
    bool isChangedGeneration() const { return true; }
    void cacheTimestamp();

    // Fills generation() and bookmarks() from the file; nothing when it is missing, unreadable or refused.
    void read();
    bool acknowledgeMergingAnnotationsWithAssetVersionMismatch(
        const pf::String& assetVersion, const pf::String& assetID, KRAnnotationProvider&);
    // The completion is called at the end, on the calling thread, in every case.
    void mergeIntoAnnotationProvider(
        const std::shared_ptr<KRAnnotationProvider>&, const std::function<void()>& completionBlock);

    pf::String className() const override { return "KRAnnotationSidecarConsumer"; }

private:
    void mergeBookmarks(const std::shared_ptr<KRAnnotationProvider>&);

    pf::Array m_bookmarks;
    pf::String m_timestamp;
    std::set<pf::String> m_acknowledgedMismatchingAssetIDs;
};
