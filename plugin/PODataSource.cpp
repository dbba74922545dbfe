/*
 * Answers lookups of shows, stations and revisions from memory, filled from two property lists in
 * the podcast app's container: the library snapshot and its changes. A getter takes m_lock, checks
 * whether its file differs from what the last rebuild noted, rereads both files if so, and answers
 * from the result. The rebuild walks each parsed tree into model objects keyed by uuid or into a
 * numbered revision list, and notes the file's date, or its date and size when the content was
 * refused. Refused content leaves the earlier data standing.
 */
#include "plugin/PODataSource.h"

#include "platform/assistant/AssistantDomainObject.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Applications.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/WholeFileReader.h"
#include "platform/plist/PropertyList.h"
#include "plugin/POConstants.h"
#include "plugin/POPodcastCollection.h"
#include "plugin/POPodcastRevision.h"
#include "plugin/POPodcastStation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock guards the instance pointer, both while it is created and while a test reset drops it.
struct SharedInstanceSlot {
    std::mutex lock;
    std::shared_ptr<PODataSource> instance;
};

SharedInstanceSlot& sharedSlot()
{
    // Never destroyed: other threads may still ask for the instance while the process exits.
    static auto* slot = new SharedInstanceSlot;
    return *slot;
}

const pf::Log& syncLog()
{
    POLogInitIfNeeded();
    return POLogContextSync;
}

// Entries whose object is not a T are skipped, so the result can be shorter than the table. The
// order is the table's own iteration order.
template <typename T> std::vector<std::shared_ptr<T>> objectsOfTable(const pf::Dictionary& table)
{
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(table.size());
    for (auto& [uuid, value] : table) {
        if (auto object = value.template objectAs<T>())
            objects.push_back(std::move(object));
    }
    return objects;
}

} // namespace

// Creation happens under the slot's lock, so concurrent first callers wait until the files have
// been read and then share the one instance.
std::shared_ptr<PODataSource> PODataSource::sharedInstance()
{
    auto& slot = sharedSlot();
    std::lock_guard lock(slot.lock);
    if (!slot.instance) {
        static std::once_flag registerReset;
        // Registered once although the instance may be created again after each reset. The reset
        // takes the slot's lock itself, so it must run later and not from within this call. It
        // drops only the slot's reference; callers still holding the old instance keep it alive.
        std::call_once(registerReset, [] {
            pf::testing::registerSharedInstanceReset("PODataSource", [] {
                auto& slot = sharedSlot();
                std::lock_guard lock(slot.lock);
                slot.instance.reset();
            });
        });
        slot.instance = create();
    }
    return slot.instance;
}

std::shared_ptr<PODataSource> PODataSource::create()
{
    return std::make_shared<PODataSource>();
}

// Both files are read during construction, so the first lookup normally finds its tables filled.
PODataSource::PODataSource()
{
    initializeDataFromDictionary();
    syncLog().info("Data source is %@", pf::Private(pf::Lazy([this] { return description(); })));
}

// Called with m_lock held. The rebuild locks m_lock again on the same thread, so the mutex has to
// be recursive. The m_constructingData test keeps a getter reached from inside a rebuild from
// starting another one; it answers from the tables as they stand.
void PODataSource::rebuildPodcastDataIfStale()
{
    if (isPodcastDataStale() && !m_constructingData) {
        syncLog().info("Podcast data is stale, going to reinitialize from plist.");
        initializeDataFromDictionary();
    }
}

// Tests only the changes file, but the rebuild it starts reads the snapshot again as well.
void PODataSource::rebuildRevisionDataIfStale()
{
    if (isPodcastRevisionDataStale() && !m_constructingData) {
        syncLog().info("Podcast revision data is stale, going to reinitialize from plist.");
        initializeDataFromDictionary();
    }
}

pf::Dictionary PODataSource::podcastCollectionsByUUID()
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return m_podcastCollectionsByUUID;
}

pf::Dictionary PODataSource::podcastStationsByUUID()
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return m_podcastStationsByUUID;
}

// The vector is copied under the lock, so a later rebuild does not change the list the caller is
// walking.
std::vector<std::shared_ptr<POPodcastRevision>> PODataSource::podcastRevisions()
{
    std::lock_guard lock(m_lock);
    rebuildRevisionDataIfStale();
    return m_podcastRevisions;
}

// The arrays are read under the table getters' lock and staleness test, straight from the tables rather than from
// a copy of them.
std::vector<std::shared_ptr<POPodcastCollection>> PODataSource::podcastCollections()
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return objectsOfTable<POPodcastCollection>(m_podcastCollectionsByUUID);
}

std::vector<std::shared_ptr<POPodcastStation>> PODataSource::podcastStations()
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return objectsOfTable<POPodcastStation>(m_podcastStationsByUUID);
}

std::shared_ptr<POPodcastCollection> PODataSource::podcastCollectionWithUUID(const pf::String& uuid)
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return m_podcastCollectionsByUUID[uuid].objectAs<POPodcastCollection>();
}

std::shared_ptr<POPodcastStation> PODataSource::podcastStationWithUUID(const pf::String& uuid)
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return m_podcastStationsByUUID[uuid].objectAs<POPodcastStation>();
}

// Shows are tried first, so a uuid present in both tables answers with the show. A show that is
// found but gives no domain object ends the lookup with null; the stations are not tried then.
std::shared_ptr<pf::AssistantDomainObject> PODataSource::domainObjectWithUUID(const pf::String& uuid)
{
    if (auto show = podcastCollectionWithUUID(uuid))
        return show->SAMPCollection();
    if (auto station = podcastStationWithUUID(uuid))
        return station->SAMPCollection();
    return nullptr;
}

std::vector<std::shared_ptr<POPodcastModelObject>> PODataSource::podcastCollectionsMatchingString(
    const pf::String& string, int64_t maxResults)
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return podcastModelObjectsInArray(
        objectsOfTable<POPodcastModelObject>(m_podcastCollectionsByUUID), string, maxResults);
}

std::vector<std::shared_ptr<POPodcastModelObject>> PODataSource::podcastStationsMatchingString(
    const pf::String& string, int64_t maxResults)
{
    std::lock_guard lock(m_lock);
    rebuildPodcastDataIfStale();
    return podcastModelObjectsInArray(
        objectsOfTable<POPodcastModelObject>(m_podcastStationsByUUID), string, maxResults);
}

// Matches titles that contain the string, ignoring case, and keeps the input order. A maxResults
// of zero or less means no limit. With maxResults 2 and matches at positions 0, 3 and 5, the
// objects at 0 and 3 are returned and position 5 is not looked at.
std::vector<std::shared_ptr<POPodcastModelObject>> PODataSource::podcastModelObjectsInArray(
    const std::vector<std::shared_ptr<POPodcastModelObject>>& objects, const pf::String& string, int64_t maxResults)
{
    std::vector<std::shared_ptr<POPodcastModelObject>> matches;
    for (auto& object : objects) {
        if (!object)
            continue;
        auto title = object->title();
        if (title.isNull() || !title.contains(string, pf::CaseInsensitive))
            continue;
        matches.push_back(object);
        if (maxResults > 0 && static_cast<int64_t>(matches.size()) >= maxResults)
            break;
    }
    return matches;
}

// The anchor itself is included. Revision IDs are positions in the current list, so with five
// revisions anchor 3 gives those numbered 3 and 4, and anchor 5 gives none.
std::vector<std::shared_ptr<POPodcastRevision>> PODataSource::podcastRevisionsSinceAnchor(uint64_t anchor)
{
    std::vector<std::shared_ptr<POPodcastRevision>> revisions;
    for (auto& revision : podcastRevisions()) {
        if (revision->revisionID() >= anchor)
            revisions.push_back(revision);
    }
    return revisions;
}

// Joins the two UUIDs stored by the rebuild, so the string changes when either the database or the
// first revision of the change list becomes another one.
pf::String PODataSource::validity() const
{
    return pf::format("%@-%@", databaseUUID(), firstRevisionUUID());
}

bool PODataSource::isPodcastsInstalled() const
{
    return !containerURL().isNull();
}

// The container is looked up on each call, but the URLs and paths are derived again only when it
// has changed. A new object then replaces the old one instead of being edited, so a caller holding
// the earlier pointer still sees a matching set. Without a container the other fields keep their
// default values.
std::shared_ptr<const PODataSource::PlistLocations> PODataSource::plistLocations() const
{
    auto container = pf::Applications::dataContainerLocation(PODCASTS_BUNDLE_ID);
    std::lock_guard lock(m_plistLocationsLock);
    if (!m_plistLocations || m_plistLocations->container != container) {
        auto locations = std::make_shared<PlistLocations>();
        locations->container = container;
        if (!container.isNull()) {
            locations->containerURL = pf::URL::fileURL(container, true);
            auto documents = locations->containerURL.appendingPathComponent("Documents", true);
            locations->dbPlistURL = documents.appendingPathComponent("PodcastsDB.plist");
            locations->revisionPlistURL = documents.appendingPathComponent("PodcastsDiff.plist");
            locations->dbPlistPath = locations->dbPlistURL.path();
            locations->revisionPlistPath = locations->revisionPlistURL.path();
        }
        m_plistLocations = std::move(locations);
    }
    return m_plistLocations;
}

pf::URL PODataSource::containerURL() const
{
    // This lookup decides whether there is a container at all; the cached URL is used only after
    // it has given a path. The two file URLs below pass through the same test.
    if (pf::Applications::dataContainerPath(PODCASTS_BUNDLE_ID).isNull())
        return pf::URL();
    return plistLocations()->containerURL;
}

pf::URL PODataSource::dbPlistURL() const
{
    if (containerURL().isNull())
        return pf::URL();
    return plistLocations()->dbPlistURL;
}

pf::URL PODataSource::revisionPlistURL() const
{
    if (containerURL().isNull())
        return pf::URL();
    return plistLocations()->revisionPlistURL;
}

namespace {

// Fills the error and returns null data, so that a caller can report and leave in one return
// statement.
pf::Data readFailure(pf::ErrorRef* error, int code, const pf::String& path, const pf::String& reason)
{
    pf::Dictionary info;
    info.set("Path", pf::Value(path));
    info.set(pf::LocalizedDescriptionKey, pf::Value(reason + ": " + path));
    pf::setError(error, pf::Error::make(pf::FileManager::errorDomain(), code, info));
    return pf::Data();
}

// A snapshot is an ordinary file written by the podcast app. Anything else found under its name (a device, a FIFO
// that would block the request, a file too long to be one) is answered as a file that cannot be read.
pf::Data contentsOfPlistFile(const pf::String& path, uint64_t maximumSize, pf::ErrorRef* error)
{
    pf::WholeFileReader::Result file = pf::WholeFileReader::read(path.utf8(), maximumSize);
    if (file.isRead())
        return pf::Data(std::move(file.bytes));
    std::string reason
        = file.outcome == pf::WholeFileReader::Outcome::TooLarge ? "File too large for a property list" : file.reason();
    return readFailure(error, file.code, path, pf::String::fromUTF8Lossy(reason));
}

} // namespace

// A null URL, an unreadable file and an empty file all end without a tree and with a log entry;
// for the null URL and the empty file that entry carries an empty error text.
std::optional<pf::PropertyListTree> PODataSource::arrayFromPlistURL(const pf::URL& url) const
{
    pf::ErrorRef error;
    std::optional<pf::PropertyListTree> list;
    if (!url.isNull()) {
        auto bytes = contentsOfPlistFile(url.path(), maximumPlistFileSize, &error);
        if (!bytes.isNull() && !bytes.isEmpty()) {
            error = nullptr;
            list = pf::PropertyListTree::fromData(bytes, &error);
        }
    }
    // A tree that arrives together with an error is logged and still returned.
    if (list && !error)
        return list;
    syncLog().error("Error reading plist at %@: %@", url.description(), error ? error->description() : pf::String());
    return list;
}

std::optional<pf::Date> PODataSource::modificationDate(const pf::URL& url)
{
    if (url.isNull())
        return std::nullopt;
    return modificationDate(url.path());
}

std::optional<pf::Date> PODataSource::modificationDate(const pf::String& path)
{
    auto file = fileAsItStands(path);
    return file ? std::optional(file->modificationDate) : std::nullopt;
}

// The date and size together identify a refused file. Nothing is returned for a null path or a
// file whose attributes cannot be read.
std::optional<PODataSource::RefusedFile> PODataSource::fileAsItStands(const pf::String& path)
{
    if (path.isNull())
        return std::nullopt;
    auto attributes = pf::FileManager::defaultManager().attributesOfItem(path);
    if (!attributes)
        return std::nullopt;
    return RefusedFile { attributes->modificationDate, attributes->size };
}

// Decides whether a file must be read again. If the stored date is 10:00, a file dated 10:00 is
// current and one dated 10:05 is stale. If the 10:05 file was refused at 4096 bytes, it counts as
// current while both values stay the same, and as soon as either differs the ordinary date test
// decides again.
bool PODataSource::isStale(
    const pf::String& path, const std::optional<pf::Date>& stored, const std::optional<RefusedFile>& refused) const
{
    // Without the container the file's date cannot be read either, so the path alone answers as the URL would.
    auto current = fileAsItStands(path);
    // A missing file counts as stale, so each request tries again and picks the file up once it
    // appears.
    if (!current)
        return true;
    // This has to come before the date test: the stored date still belongs to the last accepted
    // file, and without this check a malformed file would be parsed again on each request.
    if (refused && *refused == *current)
        return false;
    // Any difference counts, not just a later date, so a file replaced by an older one is read
    // too.
    return !stored || current->modificationDate != *stored;
}

bool PODataSource::isPodcastDataStale() const
{
    return isStale(plistLocations()->dbPlistPath, podcastDataPlistLastModified(), m_refusedPodcastDataPlist.load());
}

bool PODataSource::isPodcastRevisionDataStale() const
{
    return isStale(
        plistLocations()->revisionPlistPath, revisionsDataPlistLastModified(), m_refusedRevisionsDataPlist.load());
}

// Rebuilds everything from both files: note how the files stand, parse them, replace the tables
// from the snapshot, then replace the revisions from the changes. Each part is replaced only when
// its root has the expected shape.
void PODataSource::initializeDataFromDictionary()
{
    std::lock_guard lock(m_lock);
    // Other threads wait at m_lock, so finding the flag already set means this thread has
    // re-entered through the recursive lock. Going on would replace the tables in the middle of
    // the outer rebuild.
    if (m_constructingData.exchange(true)) {
        syncLog().error(
            "Recursive call to initializeData while constructing. This is a programming error.  Please fix.");
        return;
    }
    // Clears the flag on each way out, the early return and exceptions included; left set, it
    // would block later rebuilds. It is declared after the lock and before the refusals, so it is
    // destroyed after the refusals are stored and while m_lock is still held.
    struct ConstructionEnd {
        std::atomic<bool>& flag;
        ~ConstructionEnd() { flag = false; }
    } constructionEnd { m_constructingData };

    auto snapshotURL = dbPlistURL();
    auto changesURL = revisionPlistURL();
    // Taken before the files are read, so that a file changed during the read counts as changed afterwards. A file
    // whose date is not stored by the end of the rebuild was refused.
    const auto snapshotAsRead = fileAsItStands(snapshotURL.isNull() ? pf::String() : snapshotURL.path());
    const auto changesAsRead = fileAsItStands(changesURL.isNull() ? pf::String() : changesURL.path());
    bool snapshotTaken = false;
    bool changesTaken = false;
    struct Refusals {
        PODataSource& source;
        const std::optional<RefusedFile>& snapshot;
        const std::optional<RefusedFile>& changes;
        // The flags are held by reference because they are set later in the rebuild; the
        // destructor has to see their final values.
        const bool& snapshotTaken;
        const bool& changesTaken;
        // An accepted file clears its refusal; otherwise the date and size noted before reading
        // are stored, and isStale then leaves that file alone until it changes. For a missing file
        // there is nothing to note, so it stays stale.
        ~Refusals()
        {
            source.m_refusedPodcastDataPlist.store(snapshotTaken ? std::nullopt : snapshot);
            source.m_refusedRevisionsDataPlist.store(changesTaken ? std::nullopt : changes);
        }
    } refusals { *this, snapshotAsRead, changesAsRead, snapshotTaken, changesTaken };
    auto snapshotTree = arrayFromPlistURL(snapshotURL);
    auto changesTree = arrayFromPlistURL(changesURL);
    // A missing tree gives a node for which isNone() holds. That case was already logged by
    // arrayFromPlistURL, so the shape checks below stay silent about it.
    const PlistNode snapshot = snapshotTree ? snapshotTree->root() : PlistNode();
    const PlistNode changes = changesTree ? changesTree->root() : PlistNode();
    syncLog().info("Constructing data source from %@", pf::Lazy([&] { return snapshotURL.description(); }));

    // A root of another shape counts as a file that could not be read: what was read before stays.
    PlistNode root;
    if (auto top = snapshot.elements(); !top.empty() && top[0].isDictionary())
        root = top[0];
    else if (!snapshot.isNone())
        syncLog().error(
            "Root of the property list at URL %@ is not an array of dictionaries.", snapshotURL.description());

    // The expected shape is an array whose first dictionary carries a uuid and a children array of
    // exactly two entries: the first entry's own children are the shows, the second's are the
    // stations. Further elements of the top array are not read.
    if (!root.isNone()) {
        const auto children = root.member("children");
        if (!children.isArray()) {
            syncLog().error(
                "Unable to locate root child array.  Dictionary at URL %@ is malformed.", snapshotURL.description());
        } else if (children.elements().size() != 2) {
            syncLog().error("First child's children isn't of length 2.  Dictionary at URL %@ is malformed.",
                snapshotURL.description());
            // This case ends the whole rebuild, so the database UUID and the revisions also stay
            // as they were.
            return;
        } else {
            const auto lists = children.elements();
            // Both tables are built completely before either member is assigned, so an exception
            // while building leaves the old pair in place. The leading index, 0 for shows and 1
            // for stations, matches the entry's place in the lists.
            auto shows = constructModelObjectsFromDictionaries(
                lists[0].member("children"), pf::IndexPath { 0 }, ModelObjectClass::Collection);
            auto stations = constructModelObjectsFromDictionaries(
                lists[1].member("children"), pf::IndexPath { 1 }, ModelObjectClass::Station);
            // The tables stay the same objects; only their contents are replaced.
            m_podcastCollectionsByUUID = std::move(shows);
            m_podcastStationsByUUID = std::move(stations);
            auto modified = modificationDate(snapshotURL);
            setPodcastDataPlistLastModified(modified);
            snapshotTaken = true;
            syncLog().info("Podcast data last modified is %@",
                pf::Lazy([&] { return modified ? modified->description() : pf::String(); }));
        }
        // Read even when the children were not an array. Without a string here the UUID stored
        // earlier remains.
        const auto uuid = root.member("uuid");
        if (uuid.isString()) {
            setDatabaseUUID(uuid.stringValue());
            syncLog().info("Database UUID is %@", pf::Private(uuid.stringValue()));
        } else {
            syncLog().error("Unable to get UUID for root object, sync data will not have proper validity.  "
                            "Dictionary at URL %@ is malformed.",
                snapshotURL.description());
        }
    }

    // Nothing of the snapshot is read past here: its tree goes while the walk above has it warm.
    snapshotTree.reset();

    if (changes.isArray()) {
        // The file is taken as the full list of changes, not as an addition to the last one, so
        // numbering starts again at 0.
        m_podcastRevisions.clear();
        bool first = true;
        for (const auto& change : changes.elements()) {
            // An unusable first element still uses up the first place: the second element's uuid
            // is not taken instead, and the UUID stored earlier remains.
            if (!change.isDictionary()) {
                first = false;
                continue;
            }
            if (first) {
                const auto uuid = change.member("uuid");
                if (uuid.isString()) {
                    setFirstRevisionUUID(uuid.stringValue());
                    syncLog().info("First Revision UUID is %@", pf::Private(uuid.stringValue()));
                } else {
                    syncLog().error("Unable to get UUID for first revision.");
                }
                first = false;
            }
            if (const auto podcasts = change.member("podcasts"); podcasts.isDictionary())
                constructRevisionsFromDictionary(podcasts, true);
            if (const auto stations = change.member("stations"); stations.isDictionary())
                constructRevisionsFromDictionary(stations, false);
        }
        auto modified = modificationDate(changesURL);
        setRevisionsDataPlistLastModified(modified);
        changesTaken = true;
        syncLog().info("Podcast revisions are %@", pf::Private(pf::Lazy([this] {
            std::vector<pf::String> descriptions;
            descriptions.reserve(m_podcastRevisions.size());
            for (auto& revision : m_podcastRevisions)
                descriptions.push_back(revision->description());
            return "(" + pf::String::join(descriptions, ", ") + ")";
        })));
    } else if (!changes.isNone()) {
        syncLog().error("Root of the property list at URL %@ is not an array.", changesURL.description());
    }
}

// Builds a table keyed by uuid, in which each object knows its place in the file. Positions count
// the left-out entries too: with the prefix {0} and an unusable second entry, the first and third
// objects get {0, 0} and {0, 2}.
pf::Dictionary PODataSource::constructModelObjectsFromDictionaries(
    const PlistNode& dictionaries, const pf::IndexPath& indexPath, ModelObjectClass modelObjectClass)
{
    pf::Dictionary objects;
    const auto list = dictionaries.elements();
    objects.reserve(list.size());
    for (size_t position = 0; position < list.size(); ++position) {
        // Entries that are not dictionaries or carry no uuid cannot be keyed; they are left out.
        if (!list[position].isDictionary())
            continue;
        auto object = constructModelObjectOfClass(modelObjectClass, list[position]);
        if (!object)
            continue;
        std::vector<uint64_t> indexes;
        indexes.reserve(indexPath.length() + 1);
        indexes.assign(indexPath.indexes().begin(), indexPath.indexes().end());
        indexes.push_back(position);
        object->setIndexPath(pf::IndexPath(std::move(indexes)));
        // Taken out first because the order in which arguments are evaluated is not fixed: inside
        // the call, the object could already have been moved from when its uuid is asked for.
        auto uuid = object->uuid();
        objects.set(std::move(uuid), pf::Value(std::move(object)));
    }
    return objects;
}

// Only the uuid is required; a title that is not a string does not keep the entry out here.
std::shared_ptr<POPodcastModelObject> PODataSource::constructModelObjectOfClass(
    ModelObjectClass modelObjectClass, const PlistNode& dictionary)
{
    const auto [uuid, title] = dictionary.members("uuid", "title");
    if (!uuid.isString())
        return nullptr;
    if (modelObjectClass == ModelObjectClass::Collection)
        return std::make_shared<POPodcastCollection>(uuid.stringValue(), title.stringValue());
    return std::make_shared<POPodcastStation>(uuid.stringValue(), title.stringValue());
}

// Insertions are dictionaries with a uuid, deletions are bare uuid strings, and entries of another
// kind are skipped. The order fixes the numbering: two insertions and one deletion in an empty
// list become revisions 0, 1 and 2, and the stations of the same change go on from 3.
void PODataSource::constructRevisionsFromDictionary(const PlistNode& dictionary, bool isPodcastCollections)
{
    for (const auto& inserted : dictionary.member("inserted").elements()) {
        if (inserted.isDictionary())
            constructRevisionFromDictionary(inserted, isPodcastCollections, false);
    }
    for (const auto& deleted : dictionary.member("deleted").elements()) {
        if (deleted.isString())
            appendRevision(deleted.stringValue(), isPodcastCollections, true);
    }
}

void PODataSource::constructRevisionFromDictionary(
    const PlistNode& dictionary, bool isPodcastCollections, bool isDelete)
{
    const auto uuid = dictionary.member("uuid");
    // A change without the uuid of its show or station names nothing the assistant could learn or forget.
    if (!uuid.isString())
        return;
    appendRevision(uuid.stringValue(), isPodcastCollections, isDelete);
}

void PODataSource::appendRevision(pf::String objectID, bool isPodcastCollections, bool isDelete)
{
    auto revision = std::make_shared<POPodcastRevision>();
    std::lock_guard lock(m_lock);
    // The size before the append is the new entry's index, so IDs run from 0 without gaps, which
    // podcastRevisionsSinceAnchor relies on.
    revision->setRevisionID(m_podcastRevisions.size());
    revision->setRevisionType(isDelete ? POPodcastRevisionTypeDeletion : POPodcastRevisionTypeAddition);
    revision->setObjectID(std::move(objectID));
    revision->setIsPodcastCollection(isPodcastCollections);
    m_podcastRevisions.push_back(std::move(revision));
}

pf::String PODataSource::description() const
{
    // Keeps a rebuild on another thread from replacing the tables while they are being formatted.
    std::lock_guard lock(m_lock);
    return pf::format("%@ (%p) podcast collections: %@, podcast stations: %@", className(),
        static_cast<const void*>(this), m_podcastCollectionsByUUID, m_podcastStationsByUUID);
}
