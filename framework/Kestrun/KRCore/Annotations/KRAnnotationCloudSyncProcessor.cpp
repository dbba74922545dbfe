/*
 * Carries annotations between a local managed object context and cloud sync transactions, working
 * by key groups that pair a key prefix with annotation types. For a set, it first lists the assets
 * whose newest local modification is later than the date last recorded, then builds the value for
 * a key on request. When the server answers, the returned data is merged and saved locally, and
 * the version and sent date go to the data source. The dates remembered while listing keys are
 * read again during that merge, so the listing has to come first. The data source is held weakly,
 * and its absence is checked before each later use.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationCloudSyncProcessor.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

#include <set>

// Raises instead of giving a usable object, because the key groups are read only in the
// constructor that takes a data source.
KRAnnotationCloudSyncProcessor::KRAnnotationCloudSyncProcessor()
{
    pf::Exception::raise(pf::InvalidArgumentException,
        pf::format("%@'s default initializer is %@", pf::String("KRAnnotationCloudSyncProcessor"),
            pf::String("initWithDataSource:")));
}

// The groups are read once, so later changes in the data source's grouping go unnoticed. The data
// source is called while this object is still being built and sees only the groups added so far.
// With a null data source there are no groups, and no key can be processed.
KRAnnotationCloudSyncProcessor::KRAnnotationCloudSyncProcessor(
    const std::shared_ptr<KRAnnotationCloudSyncProcessorDataSource>& dataSource)
    : m_dataSource(dataSource)
{
    if (!dataSource)
        return;
    int64_t count = dataSource->numberOfKeyGroupsForProcessor(*this);
    for (int64_t index = 0; index < count; ++index) {
        auto group = std::make_shared<KRAnnotationCSKeyGroup>();
        group->setKeyPrefix(dataSource->processorKeyPrefixForKeyGroup(*this, index));
        group->setAnnotationTypes(dataSource->processorAnnotationTypesForKeyGroup(*this, index));
        // The index equals the group's position in m_keyGroups; keyForAssetID and assetIDForKey
        // index the vector on that basis.
        group->setIndex(index);
        m_keyGroups.push_back(std::move(group));
    }
}

pf::Dictionary KRAnnotationCloudSyncProcessor::sentMaxModificationDates() const
{
    pf::Dictionary combined;
    // An asset present in several groups keeps only the date of the group visited last, which is
    // why mergeNode looks in the per-group dates instead.
    for (const auto& [index, dates] : m_sentMaxModificationDates) {
        for (const auto& [assetID, date] : dates)
            combined.set(assetID, date);
    }
    return combined;
}

// Created on first use and then kept. Without a provider it returns null and tries again on the
// next call.
std::shared_ptr<KRAnnotationManagedObjectContext> KRAnnotationCloudSyncProcessor::moc()
{
    if (!m_moc && m_annotationProvider) {
        // The provider is loaded before its store coordinator is handed to the new context.
        m_annotationProvider->loadGrafel();
        m_moc = std::make_shared<KRAnnotationManagedObjectContext>();
        m_moc->setPersistentStoreCoordinator(m_annotationProvider->persistentStoreCoordinator());
        // On a save conflict, the properties changed in this context win over those in the store.
        m_moc->setMergePolicy(pf::MergePolicy::MergeByPropertyObjectTrump);
    }
    return m_moc;
}

// Don't hold objects fetched earlier across this call, as the reset discards them; the callers
// here fetch and use theirs inside a later block.
std::shared_ptr<KRAnnotationManagedObjectContext> KRAnnotationCloudSyncProcessor::currentContext()
{
    auto context = moc();
    // Other contexts save into the same store between calls; the objects this one holds would answer with their
    // old values. Nothing is lost: the context is saved after every merge, and one with changes is kept as it is.
    if (context) {
        context->performBlockAndWait([&] {
            if (!context->hasChanges())
                context->reset();
        });
    }
    return context;
}

// The first group whose prefix matches wins, so if one prefix began with another, the order of the
// groups would decide. A null key matches none.
std::shared_ptr<KRAnnotationCSKeyGroup> KRAnnotationCloudSyncProcessor::keyGroupForKey(const pf::String& key) const
{
    for (const auto& group : m_keyGroups) {
        if (!key.isNull() && key.hasPrefix(group->keyPrefix()))
            return group;
    }
    return nullptr;
}

bool KRAnnotationCloudSyncProcessor::canProcessKey(const pf::String& key) const
{
    return keyGroupForKey(key) != nullptr;
}

pf::String KRAnnotationCloudSyncProcessor::keyForAssetID(const pf::String& assetID, int64_t inKeyGroup) const
{
    if (inKeyGroup < 0 || static_cast<size_t>(inKeyGroup) >= m_keyGroups.size())
        return pf::String();
    return KRAnnotationCloudSyncNode::keyWithPrefix(m_keyGroups[inKeyGroup]->keyPrefix(), assetID);
}

pf::String KRAnnotationCloudSyncProcessor::assetIDForKey(const pf::String& key, int64_t inKeyGroup) const
{
    if (inKeyGroup < 0 || static_cast<size_t>(inKeyGroup) >= m_keyGroups.size())
        return pf::String();
    return KRAnnotationCloudSyncNode::assetIDForKey(key, m_keyGroups[inKeyGroup]->keyPrefix());
}

std::vector<pf::String> KRAnnotationCloudSyncProcessor::keysForGetTransaction()
{
    std::vector<pf::String> keys;
    auto dataSource = m_dataSource.lock();
    if (!dataSource)
        return keys;
    for (const auto& group : m_keyGroups) {
        // A data source that gives no answer counts as agreeing; only an explicit false skips the
        // group.
        if (!dataSource->processorShouldGetKeysForKeyGroup(*this, group->index()).value_or(true))
            continue;
        auto assetIDs = dataSource->processorAssetIDsForKeyGroup(*this, group->index());
        if (assetIDs.empty())
            continue;
        if (auto groupKeys = KRAnnotationCloudSyncNode::keysWithPrefix(group->keyPrefix(), assetIDs))
            keys.insert(keys.end(), groupKeys->begin(), groupKeys->end());
    }
    return keys;
}

std::vector<pf::String> KRAnnotationCloudSyncProcessor::keysForSetTransaction()
{
    std::vector<pf::String> keys;
    // Cleared before the data source is checked, so that dates from an earlier set can't be
    // recorded for this one, even when no keys come back.
    m_sentMaxModificationDates.clear();
    auto dataSource = m_dataSource.lock();
    if (!dataSource)
        return keys;
    for (const auto& group : m_keyGroups) {
        pf::Dictionary lastSent = dataSource->processorMaxModificationDatesDictionaryForKeyGroup(*this, group->index());
        pf::Dictionary dirty = assetsWithDirtyAnnotationsOfTypes(group->annotationTypes(), lastSent);
        if (dirty.isEmpty())
            continue;
        if (auto groupKeys = KRAnnotationCloudSyncNode::keysWithPrefix(group->keyPrefix(), dirty.keys()))
            keys.insert(keys.end(), groupKeys->begin(), groupKeys->end());
        // Kept under the group's index until the server answers; mergeNode then records these
        // dates as sent.
        m_sentMaxModificationDates[group->index()] = std::move(dirty);
    }
    return keys;
}

// Returns the assets to send, each with its newest local modification date. Only assets listed in
// lastSent are considered, so an empty dictionary means nothing is dirty, whatever the context
// holds.
pf::Dictionary KRAnnotationCloudSyncProcessor::assetsWithDirtyAnnotationsOfTypes(
    const std::vector<pf::Value>& types, const pf::Dictionary& lastSent)
{
    pf::Dictionary dirty;
    auto context = currentContext();
    if (!context || lastSent.isEmpty())
        return dirty;
    pf::Array assetIDs;
    for (const auto& assetID : lastSent.keys())
        assetIDs.push_back(pf::Value(assetID));
    auto predicate = pf::Predicate::withFormat("%K IN (%@) AND %K IN[n] (%@)", pf::String("annotationType"),
        pf::Array(types), pf::String("annotationAssetID"), assetIDs);
    std::optional<pf::Dictionary> maxima;
    context->performBlockAndWait(
        [&] { maxima = KRAnnotation::maxModificationDateForAssetsWithPredicate(predicate, context.get()); });
    if (!maxima)
        return dirty;
    for (const auto& [assetID, current] : *maxima) {
        const pf::Value* sent = lastSent.get(assetID);
        if (!sent)
            continue;
        // A null entry means no date has been recorded, so the asset is always sent. Otherwise the
        // comparison is strict: with 10:00 recorded, a newest change at 10:05 is dirty and one at
        // 10:00 is not.
        if (sent->isNull() || (sent->isDate() && current.isDate() && current.dateValue() > sent->dateValue()))
            dirty.set(assetID, current);
    }
    return dirty;
}

std::optional<std::vector<pf::String>> KRAnnotationCloudSyncProcessor::keysForTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    if (!transaction)
        return std::nullopt;
    // Keys already on the transaction are used as they are, so on this path the remembered sent
    // dates are neither cleared nor recomputed.
    if (!transaction->keys().empty())
        return transaction->keys();
    if (transaction->type() == GVCloudSyncTransaction::typeGet)
        return keysForGetTransaction();
    if (transaction->type() == GVCloudSyncTransaction::typeSet)
        return keysForSetTransaction();
    return transaction->keys();
}

pf::String KRAnnotationCloudSyncProcessor::versionForGetTransaction(
    const GVCloudSyncTransactionRef&, const pf::String& key)
{
    auto group = keyGroupForKey(key);
    auto dataSource = m_dataSource.lock();
    if (!group || !dataSource)
        return pf::String();
    return dataSource->processorVersionForAssetIDInKeyGroup(
        *this, KRAnnotationCloudSyncNode::assetIDForKey(key, group->keyPrefix()), group->index());
}

// Returns null data and leaves *version untouched when no group matches the key or the data source
// is gone.
pf::Data KRAnnotationCloudSyncProcessor::dataForSetTransaction(
    const GVCloudSyncTransactionRef& transaction, const pf::String& key, pf::String* version)
{
    auto group = keyGroupForKey(key);
    auto dataSource = m_dataSource.lock();
    if (!group || !dataSource)
        return pf::Data();
    KRAnnotationCloudSyncNode node;
    node.setKey(key);
    node.setTransaction(transaction);
    // The version last recorded for the asset travels with the value; after a mismatch that is the
    // server's own version.
    node.setVersion(dataSource->processorVersionForAssetIDInKeyGroup(
        *this, KRAnnotationCloudSyncNode::assetIDForKey(key, group->keyPrefix()), group->index()));
    populateValueForNode(node, *group);
    if (version)
        *version = node.version();
    return node.value();
}

// The finished block, if given, is called once on every path, with false for a key outside all
// groups. Its argument tells whether the merge succeeded and is settled before the save.
void KRAnnotationCloudSyncProcessor::transaction(const GVCloudSyncTransactionRef& transaction,
    const pf::Data& mergeData, const pf::String& forKey, const pf::String& version, bool mismatch,
    const std::function<void(bool)>& finishedBlock)
{
    bool result = false;
    if (auto group = keyGroupForKey(forKey)) {
        KRAnnotationCloudSyncNode node;
        node.setKey(forKey);
        node.setVersion(version);
        node.setValue(mergeData);
        node.setMismatch(mismatch);
        node.setTransaction(transaction);
        result = mergeNode(node, *group);
        // Saving here leaves the context without pending changes, which lets currentContext reset
        // it next time.
        if (auto context = moc()) {
            context->performBlockAndWait([&] {
                if (context->hasChanges())
                    m_annotationProvider->saveManagedObjectContext(*context);
            });
        }
    }
    if (finishedBlock)
        finishedBlock(result);
}

void KRAnnotationCloudSyncProcessor::populateValueForNode(
    KRAnnotationCloudSyncNode& node, const KRAnnotationCSKeyGroup& group)
{
    auto context = currentContext();
    if (!context)
        return;
    pf::String assetID = KRAnnotationCloudSyncNode::assetIDForKey(node.key(), group.keyPrefix());
    context->performBlockAndWait([&] {
        if (node.isGlobalAnnotationsNode()) {
            auto global = KRAnnotation::globalAnnotationForAssetID(assetID, *context);
            pf::String revision;
            // Legacy serialization selects version 1, but an explicit annotation version overrides
            // it below. If neither applies the revision stays null and the node's default, 2, is
            // used.
            if (global && global->usesLegacySerializationMethod())
                revision = kKRAnnotationVersion_1;
            if (global && !global->annotationVersion().isNull())
                revision = global->annotationVersion();
            // Set ahead of the value, because the revision governs how the value is written.
            node.setWrapperRevision(revision);
            if (global)
                node.setDictionaryValue(global->dictionaryRepresentation());
            else
                node.setObjectValue(pf::Value());
            return;
        }
        if (!node.isUserAnnotationsNode())
            return;
        auto annotations = KRAnnotation::annotationsForAssetID(assetID, true, *context);
        // A missing result is treated as an empty list, so the node still receives an array.
        std::vector<KRAnnotationRef> all = annotations ? *annotations : std::vector<KRAnnotationRef>();
        pf::String revision;
        if (!all.empty() && all.back()->usesLegacySerializationMethod())
            revision = kKRAnnotationVersion_1;
        // The highest version among the asset's annotations replaces the legacy choice when it is
        // a string. This query and the fetch above pass the same flag, so keep the two in step.
        auto versions = KRAnnotation::maxAnnotationVersionForAssetsWithPredicate(
            KRAnnotation::predicateForAnnotationsWithAssetID(assetID, true), context.get());
        if (versions) {
            const pf::Value& version = (*versions)[assetID].dictionaryValue()[kKRAnnotationAnnotationVersionKey];
            if (version.isString())
                revision = version.stringValue();
        }
        node.setWrapperRevision(revision);
        node.setArrayValue(KRAnnotation::dictionaryRepresentationsForAnnotations(all));
    });
}

// Merges the server's data if there is any, then reports to the data source. The second step
// doesn't depend on the first: a set answered without data returns false here but still has its
// version and date recorded.
bool KRAnnotationCloudSyncProcessor::mergeNode(KRAnnotationCloudSyncNode& node, const KRAnnotationCSKeyGroup& group)
{
    pf::String assetID = KRAnnotationCloudSyncNode::assetIDForKey(node.key(), group.keyPrefix());
    bool result = false;
    auto context = currentContext();
    if (node.hasData() && context) {
        std::optional<pf::Array> list;
        if (node.isGlobalAnnotationsNode()) {
            // The single global dictionary is wrapped in a one-element array so that both kinds
            // share the merge below. Without a dictionary the list stays unset and the merge is
            // skipped.
            if (auto dictionary = node.dictionaryValue())
                list = pf::Array { pf::Value(*dictionary) };
        } else {
            list = node.arrayValue();
        }
        if (list) {
            acknowledgeMergingServerAnnotations(*list, assetID);
            context->performBlockAndWait(
                [&] { result = KRAnnotation::mergeServerAnnotations(*list, assetID, *context); });
        }
    }
    auto dataSource = m_dataSource.lock();
    if (!dataSource)
        return result;
    if (node.mismatch()) {
        // The server kept its own value, not the one sent: record its version but no sent date, so that local
        // changes stay dirty and go out again with that version. (Recording the date only when a local annotation
        // was newer would drop local annotations the server has never seen.)
        dataSource->processorSetVersionMaxModificationDateForAssetIDInKeyGroup(
            *this, node.version(), std::nullopt, assetID, group.index());
        return result;
    }
    std::optional<pf::Date> date;
    // Only a set has a date to record; a get passes none. The date is the one noted when the keys
    // were listed, not the current newest: if 10:05 was noted and the asset changed at 10:07
    // meanwhile, 10:05 is recorded and the later change still counts as dirty.
    if (node.transaction() && node.transaction()->type() == GVCloudSyncTransaction::typeSet) {
        auto sent = m_sentMaxModificationDates.find(group.index());
        if (sent != m_sentMaxModificationDates.end()) {
            if (const pf::Value* value = sent->second.get(assetID); value && value->isDate())
                date = value->dateValue();
        }
    }
    dataSource->processorSetVersionMaxModificationDateForAssetIDInKeyGroup(
        *this, node.version(), date, assetID, group.index());
    return result;
}

// Reports each distinct asset version once: annotations with versions 3, 3 and 5 lead to two
// calls. No comparison with a local version happens here, and entries without a string version are
// passed over.
void KRAnnotationCloudSyncProcessor::acknowledgeMergingServerAnnotations(
    const pf::Array& annotations, const pf::String& assetID)
{
    if (!m_annotationProvider)
        return;
    std::set<pf::String> versions;
    for (const auto& element : annotations) {
        const pf::Value& version = element.dictionaryValue()[kKRAnnotationAssetVersionKey];
        if (version.isString() && versions.insert(version.stringValue()).second)
            m_annotationProvider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(version.stringValue(), assetID);
    }
}
