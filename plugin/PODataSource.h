#pragma once

#include "platform/dispatch/AtomicValue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/plist/PropertyList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {
class AssistantDomainObject;
}

class POPodcastCollection;
class POPodcastModelObject;
class POPodcastRevision;
class POPodcastStation;

// The podcast app's library as it last wrote it to its container: shows and stations keyed by uuid, and the list of
// changes to them. The files are read again whenever their modification dates change; a file that was refused is
// read again once its date or size changes.
//
// One lock guards the whole data source, so that a rebuild (which rewrites every table) never overlaps another
// rebuild or a read of any table.
class PODataSource : public pf::Object {
public:
    // Kind of model object a list of the snapshot turns into.
    enum class ModelObjectClass { Collection, Station };

    static std::shared_ptr<PODataSource> sharedInstance();
    // A data source of its own (empty tables, then one rebuild); the shared one is made the same way.
    static std::shared_ptr<PODataSource> create();

    PODataSource();

    // Tables, rebuilt first when their file changed. The values are POPodcastCollection / POPodcastStation objects.
    pf::Dictionary podcastCollectionsByUUID();
    pf::Dictionary podcastStationsByUUID();
    std::vector<std::shared_ptr<POPodcastRevision>> podcastRevisions();

    std::vector<std::shared_ptr<POPodcastCollection>> podcastCollections();
    std::vector<std::shared_ptr<POPodcastStation>> podcastStations();
    std::shared_ptr<POPodcastCollection> podcastCollectionWithUUID(const pf::String&);
    std::shared_ptr<POPodcastStation> podcastStationWithUUID(const pf::String&);
    // The show with that uuid, else the station; null when neither exists.
    std::shared_ptr<pf::AssistantDomainObject> domainObjectWithUUID(const pf::String&);

    std::vector<std::shared_ptr<POPodcastModelObject>> podcastCollectionsMatchingString(
        const pf::String&, int64_t maxResults);
    std::vector<std::shared_ptr<POPodcastModelObject>> podcastStationsMatchingString(
        const pf::String&, int64_t maxResults);
    // Titles containing the string, case-insensitively, in array order; maxResults <= 0 means no limit.
    static std::vector<std::shared_ptr<POPodcastModelObject>> podcastModelObjectsInArray(
        const std::vector<std::shared_ptr<POPodcastModelObject>>&, const pf::String&, int64_t maxResults);

    // The revisions whose revisionID is at least the anchor, in list order.
    std::vector<std::shared_ptr<POPodcastRevision>> podcastRevisionsSinceAnchor(uint64_t anchor);

    // "<databaseUUID>-<firstRevisionUUID>", as stored (no staleness test).
    pf::String validity() const;

    bool isPodcastsInstalled() const;
    // Null when the podcast app is not installed.
    pf::URL containerURL() const;
    pf::URL dbPlistURL() const;
    pf::URL revisionPlistURL() const;
    // Empty when the file is missing or does not hold a property list.
    std::optional<pf::PropertyListTree> arrayFromPlistURL(const pf::URL&) const;

    bool isPodcastDataStale() const;
    bool isPodcastRevisionDataStale() const;

    // The rebuild; refused (with an error log) while one is under way on this data source.
    void initializeDataFromDictionary();

    // The snapshot is read where it was parsed: only each entry's uuid and title are taken out of it.
    using PlistNode = pf::PropertyListTree::Node;
    static pf::Dictionary constructModelObjectsFromDictionaries(
        const PlistNode& dictionaries, const pf::IndexPath&, ModelObjectClass);
    static std::shared_ptr<POPodcastModelObject> constructModelObjectOfClass(ModelObjectClass, const PlistNode&);
    void constructRevisionsFromDictionary(const PlistNode&, bool isPodcastCollections);
    void constructRevisionFromDictionary(const PlistNode&, bool isPodcastCollections, bool isDelete);

    static pf::IndexPath podcastsIndexPath() { return pf::IndexPath { 0 }; }

    // Far above what the podcast app writes for the largest library: a longer file is not read, as one that cannot be
    // read.
    static constexpr uint64_t maximumPlistFileSize = uint64_t(256) << 20;

    pf::String description() const override;
    pf::String className() const override { return "PODataSource"; }

    bool constructingData() const { return m_constructingData; }
    pf::String databaseUUID() const { return m_databaseUUID.load(); }
    void setDatabaseUUID(const pf::String& uuid) { m_databaseUUID.store(uuid); }
    pf::String firstRevisionUUID() const { return m_firstRevisionUUID.load(); }
    void setFirstRevisionUUID(const pf::String& uuid) { m_firstRevisionUUID.store(uuid); }
    std::optional<pf::Date> podcastDataPlistLastModified() const { return m_podcastDataPlistLastModified.load(); }
    void setPodcastDataPlistLastModified(std::optional<pf::Date> date) { m_podcastDataPlistLastModified.store(date); }
    std::optional<pf::Date> revisionsDataPlistLastModified() const { return m_revisionsDataPlistLastModified.load(); }
    void setRevisionsDataPlistLastModified(std::optional<pf::Date> date)
    {
        m_revisionsDataPlistLastModified.store(date);
    }

private:
    // The two files' URLs under one container location, made once for as long as the location stays the same: the
    // staleness test runs on every table read.
    struct PlistLocations {
        pf::String container;
        pf::URL containerURL;
        pf::URL dbPlistURL;
        pf::URL revisionPlistURL;
        pf::String dbPlistPath;
        pf::String revisionPlistPath;
    };
    std::shared_ptr<const PlistLocations> plistLocations() const;

    static std::optional<pf::Date> modificationDate(const pf::URL&);
    static std::optional<pf::Date> modificationDate(const pf::String& path);
    // A file as it stood when a rebuild refused it (unreadable, or of another shape): it is not read again until its
    // date or its size differs, so that a refused file costs one parse and not one per access.
    struct RefusedFile {
        pf::Date modificationDate;
        uint64_t size { 0 };
        bool operator==(const RefusedFile&) const = default;
    };
    static std::optional<RefusedFile> fileAsItStands(const pf::String& path);
    bool isStale(
        const pf::String& path, const std::optional<pf::Date>& stored, const std::optional<RefusedFile>& refused) const;
    // One revision at the end of the list: a deletion is a change dictionary holding only the uuid.
    void appendRevision(pf::String objectID, bool isPodcastCollections, bool isDelete);
    // Called with the lock held.
    void rebuildPodcastDataIfStale();
    void rebuildRevisionDataIfStale();

    std::atomic<bool> m_constructingData { false };
    // Recursive so that a getter reached from inside a rebuild meets the recursion guard rather than a deadlock.
    mutable std::recursive_mutex m_lock;
    pf::Dictionary m_podcastCollectionsByUUID;
    pf::Dictionary m_podcastStationsByUUID;
    std::vector<std::shared_ptr<POPodcastRevision>> m_podcastRevisions;

    // The string and date fields are read and written whole.
    pf::AtomicValue<pf::String> m_databaseUUID;
    pf::AtomicValue<pf::String> m_firstRevisionUUID;
    pf::AtomicValue<std::optional<pf::Date>> m_podcastDataPlistLastModified;
    pf::AtomicValue<std::optional<pf::Date>> m_revisionsDataPlistLastModified;
    pf::AtomicValue<std::optional<RefusedFile>> m_refusedPodcastDataPlist;
    pf::AtomicValue<std::optional<RefusedFile>> m_refusedRevisionsDataPlist;

    mutable std::mutex m_plistLocationsLock;
    mutable std::shared_ptr<const PlistLocations> m_plistLocations;
};
