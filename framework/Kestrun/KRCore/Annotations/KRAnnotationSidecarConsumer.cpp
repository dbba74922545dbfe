/*
 * Brings entries of the sidecar file into the annotation store. A merge starts in
 * mergeIntoAnnotationProvider: read() fills the generation and m_bookmarks, mergeBookmarks sorts
 * the entries into inserts and updates against the stored rows and applies both through one
 * managed object context, and the generation and timestamp then go to the user defaults. The steps
 * hand their results on through members, so read() has to run before the merge and the caching. A
 * missing or refused file leaves m_bookmarks empty, and the merge itself is then skipped.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationSidecarConsumer.h"

#include "framework/Database/ManagedObjectContext+GVAdditions.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationProvider.h"
#include "framework/Utilities/GVAutoreleasePool.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/GVStopWatch.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/fs/FileManager.h"
#include "platform/text/DateFormatter.h"

#include <unordered_map>
#include <unordered_set>

#define CONSUMER_LOG(...) GVLogger::sharedLogger()->logFile("KRAnnotationSidecarConsumer.cpp", __LINE__, __VA_ARGS__)

namespace {

// Only the ASCII digits count: "12" passes, while "1.2", "-1" and the empty string fail. read()
// relies on this before it compares a revision numerically and uses it as a key.
bool isDecimalDigits(const pf::String& text)
{
    if (text.isEmpty())
        return false;
    for (char16_t unit : text.characters()) {
        if (unit < u'0' || unit > u'9')
            return false;
    }
    return true;
}

// A generation is an unsigned whole number; anything else reads as none.
pf::Value unsignedNumber(const pf::Value& value)
{
    // Both integer kinds end as UInt64, so Int64 5 becomes UInt64 5. Int64 -1 or a value of
    // another kind falls through to none, which makes cacheGeneration remove the stored default.
    if (value.kind() == pf::Value::Kind::UInt64)
        return value;
    if (value.kind() == pf::Value::Kind::Int64 && value.int64Value() >= 0)
        return pf::Value(static_cast<unsigned long long>(value.int64Value()));
    return pf::Value();
}

pf::PredicateRef uuidInList(const std::vector<pf::String>& uuids)
{
    // The uuids go in as one array argument, so their text never becomes part of the predicate
    // format.
    pf::Array list;
    for (const auto& uuid : uuids)
        list.push_back(uuid);
    return pf::Predicate::withFormat("%K IN %@", pf::Value("annotationUuid"), pf::Value(std::move(list)));
}

// Saves the merge context every time the pool fills.
void saveContextAction(pf::Object& target, void* context)
{
    // Both casts are unchecked: the pool must have been given a KRAnnotationProvider as target and
    // a ManagedObjectContext as context, as savingPool in mergeBookmarks does.
    static_cast<KRAnnotationProvider&>(target).saveManagedObjectContext(
        *static_cast<pf::ManagedObjectContext*>(context));
}

} // namespace

std::shared_ptr<KRAnnotationSidecarConsumer> KRAnnotationSidecarConsumer::initWithName(const pf::String& name)
{
    return std::make_shared<KRAnnotationSidecarConsumer>(name);
}

std::vector<pf::String> KRAnnotationSidecarConsumer::annotationUuidsFromDictionaryRepresentations(
    const pf::Array& entries)
{
    std::vector<pf::String> uuids;
    uuids.reserve(entries.size());
    for (const auto& entry : entries) {
        pf::String uuid = KRAnnotation::annotationUuidFromDictionaryRepresentation(entry.dictionaryValue());
        // An entry without a uuid still takes a slot. mergeBookmarks pairs uuids[index] with
        // m_bookmarks[index], so dropping one would shift the later uuids onto the wrong entries.
        uuids.push_back(uuid.isNull() ? pf::String("") : uuid);
    }
    return uuids;
}

pf::Array KRAnnotationSidecarConsumer::modificationDatesFromDictionaryRepresentations(const pf::Array& entries)
{
    pf::Array dates;
    for (const auto& entry : entries) {
        pf::Value date = KRAnnotation::lastModificationFromDictionaryRepresentation(entry.dictionaryValue());
        // The 0 keeps the result as long as entries, so one index serves both.
        dates.push_back(date.isNone() ? pf::Value(0) : date);
    }
    return dates;
}

pf::String KRAnnotationSidecarConsumer::timestampCacheKey() const
{
    // Keyed by the file name without its folder: "A.plist" gives "A.plist-Timestamp".
    return filePath().lastPathComponent() + "-Timestamp";
}

pf::String KRAnnotationSidecarConsumer::fileTimestamp()
{
    auto& files = pf::FileManager::defaultManager();
    if (!files.fileExists(filePath())) {
        // The marker is kept apart from null: null makes read() ask for the timestamp again, while
        // the marker makes it stop without opening the file.
        m_timestamp = doesNotExistTimestamp();
        return m_timestamp;
    }
    auto attributes = files.attributesOfItem(filePath());
    // The file can vanish between the two calls, so its attributes may be missing although it was
    // just found.
    if (!attributes) {
        m_timestamp = pf::String();
        return m_timestamp;
    }
    auto formatter = std::make_shared<pf::DateFormatter>();
    // Whole seconds only, so two writes within the same second give the same timestamp.
    formatter->setDateFormat("HH:mm:ss;yyyy-MM-dd");
    m_timestamp = formatter->string(attributes->modificationDate);
    return m_timestamp;
}

void KRAnnotationSidecarConsumer::cacheTimestamp()
{
    // Makes the base class destructor synchronise the defaults; a removal counts as a change too.
    markUserDefaultsChanged();
    auto defaults = pf::UserDefaults::standard();
    if (!m_timestamp.isEmpty() && m_timestamp != doesNotExistTimestamp())
        defaults->setString(m_timestamp, timestampCacheKey());
    else
        defaults->removeObject(timestampCacheKey());
}

void KRAnnotationSidecarConsumer::read()
{
    setGeneration(pf::Value());
    m_bookmarks.clear();
    if (m_timestamp.isNull())
        fileTimestamp();
    if (m_timestamp == doesNotExistTimestamp())
        return;
    auto contents = fileDictionary();
    if (!contents)
        return;
    const pf::Value& container = (*contents)[defaultBookmarkContainerKey()];
    if (!container.isDictionary())
        return;
    const pf::Dictionary& values = container.dictionaryValue();
    setGeneration(unsignedNumber(values[defaultBookmarkGenerationKey()]));

    pf::Value list;
    // The presence of the revision key chooses the layout. With it the entries lie under a key
    // equal to the revision itself, so revision "3" means the list at "3"; without it they lie
    // under the legacy key.
    if (const pf::Value* revision = values.get(defaultWrapperRevisionKey())) {
        pf::String text = revision->isString() ? revision->stringValue() : revision->description();
        // A revision that is not a decimal number cannot be compared: it is refused as a too high one is.
        if (!isDecimalDigits(text)
            || pf::String(kKRAnnotationVersion_Current).compare(text, pf::Numeric) == pf::OrderedAscending) {
            CONSUMER_LOG(
                "Can't consume sidecar. Wrapper-Revision too high. Wrapper-Revision {%@} Annotation-Current {%@}", text,
                pf::String(kKRAnnotationVersion_Current));
            return;
        }
        // Reached only by a digit string no higher than the current version. The comparison is
        // numeric: with a current version of 9, revision "10" is refused, though as plain text it
        // would sort before "9".
        list = values[text];
    } else {
        list = values[legacyBookmarkKey()];
    }
    // Entries are filtered here, before uuids or dates are taken from them, so the later
    // dictionaryValue() calls meet dictionaries only.
    for (const auto& entry : list.arrayValue()) {
        if (entry.isDictionary() && KRAnnotation::hasValidValuesForDeserialization(entry.dictionaryValue()))
            m_bookmarks.push_back(entry);
    }
}

bool KRAnnotationSidecarConsumer::acknowledgeMergingAnnotationsWithAssetVersionMismatch(
    const pf::String& assetVersion, const pf::String& assetID, KRAnnotationProvider& provider)
{
    // Asset "A" with version "2" is remembered as "A:2", without a version as "A", so another
    // version of the same asset is asked about separately.
    pf::String key = assetVersion.isNull() ? assetID : assetID + ":" + assetVersion;
    if (m_acknowledgedMismatchingAssetIDs.count(key))
        return true;
    // Only a yes is remembered. After a refusal the next call for the same pair asks the provider
    // again.
    if (!provider.acknowledgeMergingAnnotationsWithAssetVersionMismatch(assetVersion, assetID))
        return false;
    m_acknowledgedMismatchingAssetIDs.insert(key);
    return true;
}

void KRAnnotationSidecarConsumer::mergeIntoAnnotationProvider(
    const std::shared_ptr<KRAnnotationProvider>& provider, const std::function<void()>& completionBlock)
{
    setGeneration(pf::Value());
    m_bookmarks.clear();
    m_acknowledgedMismatchingAssetIDs.clear();
    if (provider && isRel0500OrLater() && isChangedTimestamp()) {
        read();
        if (isChangedGeneration()) {
            if (!m_bookmarks.empty())
                mergeBookmarks(provider);
            cacheGeneration();
        }
        // Comes after read(), which fetches the timestamp on a first merge; earlier it would find
        // none and remove the stored one.
        cacheTimestamp();
    }
    // The entries go before the completion runs, so bookmarks() is empty there; after a direct
    // read() it stays filled.
    m_bookmarks.clear();
    if (completionBlock)
        completionBlock();
}

void KRAnnotationSidecarConsumer::mergeBookmarks(const std::shared_ptr<KRAnnotationProvider>& providerRef)
{
    auto stopwatch = GVStopWatch::stopwatchWithDescription(description());
    KRAnnotationProvider& provider = *providerRef;
    auto context = provider.newManagedObjectContext();
    // The block finishes before this call returns, which is what allows it to capture locals by
    // reference.
    context->performBlockAndWait([&] {
        std::vector<pf::String> uuids = annotationUuidsFromDictionaryRepresentations(m_bookmarks);
        // Only the properties needed for the decision are fetched, as dictionaries; full
        // annotations are loaded later, and for the updates alone.
        auto rows = KRAnnotation::dictionaryResultsForAssetsWithPredicate(
            uuidInList(uuids), { "annotationModificationDate", "annotationDeleted", "annotationUuid" }, &*context);
        // Without the stored rows every entry would look new and be inserted a second time.
        if (!rows) {
            CONSUMER_LOG("Can't merge sidecar. The stored annotations could not be read");
            context->reset();
            return;
        }

        // Unique uuids in the order the file gives them.
        std::vector<pf::String> inserts;
        std::vector<pf::String> updates;
        std::unordered_set<pf::String> seenInserts;
        std::unordered_set<pf::String> seenUpdates;
        std::vector<std::pair<pf::String, pf::String>> versionsToAcknowledge;
        if (rows->empty()) {
            for (const auto& uuid : uuids) {
                if (seenInserts.insert(uuid).second)
                    inserts.push_back(uuid);
            }
        } else {
            std::unordered_map<pf::String, pf::Dictionary> stored;
            for (const auto& row : *rows) {
                const pf::Dictionary& values = row.dictionaryValue();
                const pf::String& uuid = values["annotationUuid"].stringValue();
                if (!uuid.isNull())
                    stored[uuid] = values;
            }
            for (size_t index = 0; index < m_bookmarks.size(); ++index) {
                const pf::String& uuid = uuids[index];
                if (uuid.isEmpty())
                    continue;
                const pf::Dictionary& entry = m_bookmarks[index].dictionaryValue();
                auto found = stored.find(uuid);
                bool update = false;
                if (found == stored.end()) {
                    if (seenInserts.insert(uuid).second)
                        inserts.push_back(uuid);
                    continue;
                }
                const pf::Dictionary& row = found->second;
                if (row["annotationDeleted"].boolValue())
                    continue; // a local tombstone wins, however new the entry is
                const pf::Value& storedDate = row["annotationModificationDate"];
                if (!storedDate.isDate()) {
                    // A row without a usable date gives nothing to compare with, so the entry is
                    // taken.
                    update = true;
                } else {
                    uint64_t entrySeconds
                        = KRAnnotation::lastModificationFromDictionaryRepresentation(entry).uint64Value();
                    // The entry must be strictly newer: against a stored 100.9, which counts as
                    // 100, an entry at 100 is left out and one at 101 is applied.
                    update = entrySeconds > KRAnnotationSidecarWholeSeconds(storedDate.dateValue());
                }
                if (!update)
                    continue;
                if (seenUpdates.insert(uuid).second)
                    updates.push_back(uuid);
                // Only entries that passed the date test get here, so the provider is not asked
                // about those the merge leaves alone.
                pf::String assetID = KRAnnotation::annotationAssetIDFromDictionaryRepresentation(entry);
                const pf::String& assetVersion = entry[kKRAnnotationAssetVersionKey].stringValue();
                if (!assetID.isNull() && !assetVersion.isNull())
                    versionsToAcknowledge.emplace_back(assetID, assetVersion);
            }
        }

        // The answers do not change the merge; asking lets the provider's delegate learn of the mismatch.
        for (const auto& [assetID, assetVersion] : versionsToAcknowledge)
            acknowledgeMergingAnnotationsWithAssetVersionMismatch(assetVersion, assetID, provider);

        if (!inserts.empty() || !updates.empty()) {
            // A later entry with the same uuid replaces an earlier one.
            std::unordered_map<pf::String, pf::Dictionary> entries;
            for (size_t index = 0; index < m_bookmarks.size(); ++index)
                entries[uuids[index]] = m_bookmarks[index].dictionaryValue();

            // Each batch saves every 50 entries through its pool, then once more at its end.
            auto savingPool = [&] {
                auto pool = std::make_shared<GVAutoreleasePool>();
                // The context is handed over as a bare pointer, so the pool has to be gone before
                // the context is; both batches drop it inside the block.
                pool->setTarget(providerRef, saveContextAction, context.get());
                return pool;
            };
            // The reset lets go of one batch's objects before the next loads its own. It also
            // discards unsaved changes, hence the save first.
            auto saveAndReset = [&] {
                if (context->hasChanges())
                    provider.saveManagedObjectContext(*context);
                context->reset();
            };
            if (!inserts.empty()) {
                auto pool = savingPool();
                for (const auto& uuid : inserts) {
                    auto found = entries.find(uuid);
                    if (found != entries.end()) {
                        auto annotation
                            = ManagedObjectContext_GVAdditions::newByClass<KRAnnotation>(*context, "KRAnnotation");
                        if (annotation)
                            annotation->deserializeFromDictionary(found->second, true);
                    }
                    pool->increaseCount();
                }
                // Dropping the pool runs its closing save, which has to happen while the context
                // still holds the new annotations, so it comes before the reset.
                pool.reset();
                saveAndReset();
            }
            if (!updates.empty()) {
                auto pool = savingPool();
                auto annotations = KRAnnotation::annotationsForPredicate(uuidInList(updates), *context);
                // A failed fetch counts as an empty list: no update is applied, while the inserts
                // already saved stay.
                for (const auto& annotation : annotations.value_or(std::vector<KRAnnotationRef> {})) {
                    auto found = entries.find(annotation->annotationUuid());
                    if (found != entries.end())
                        annotation->deserializeFromDictionary(found->second, true);
                    pool->increaseCount();
                }
                pool.reset();
                saveAndReset();
            }
        }
        if (context->hasChanges())
            provider.saveManagedObjectContext(*context);
        context->reset();
    });
    // The early return above leaves only the block, so a merge that could not read the store is
    // reported too.
    stopwatch->report();
}
