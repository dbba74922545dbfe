#pragma once

#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationCloudSyncNode.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationProvider.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KRAnnotationCloudSyncProcessor;

// The processor's own context; it adds nothing to the platform's.
class KRAnnotationManagedObjectContext : public pf::ManagedObjectContext {
public:
    KRAnnotationManagedObjectContext()
        : pf::ManagedObjectContext(pf::ConcurrencyType::PrivateQueue)
    {
    }
    pf::String className() const override { return "KRAnnotationManagedObjectContext"; }
};

// One group of keys handled alike: a prefix and the annotation types whose changes make its keys dirty.
class KRAnnotationCSKeyGroup : public pf::Object {
public:
    const pf::String& keyPrefix() const { return m_keyPrefix; }
    void setKeyPrefix(const pf::String& prefix) { m_keyPrefix = prefix; }
    const std::vector<pf::Value>& annotationTypes() const { return m_annotationTypes; }
    void setAnnotationTypes(std::vector<pf::Value> types) { m_annotationTypes = std::move(types); }
    int64_t index() const { return m_index; }
    void setIndex(int64_t index) { m_index = index; }
    pf::String className() const override { return "KRAnnotationCSKeyGroup"; }

private:
    pf::String m_keyPrefix;
    std::vector<pf::Value> m_annotationTypes;
    int64_t m_index { 0 };
};

// The owner's record of groups, assets, versions and sent dates. Called on the sync engine's queue.
class KRAnnotationCloudSyncProcessorDataSource {
public:
    virtual ~KRAnnotationCloudSyncProcessorDataSource() = default;
    virtual int64_t numberOfKeyGroupsForProcessor(KRAnnotationCloudSyncProcessor&) = 0;
    virtual pf::String processorKeyPrefixForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group) = 0;
    virtual std::vector<pf::Value> processorAnnotationTypesForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group)
        = 0;
    // The assets whose keys of the group are to be fetched.
    virtual std::vector<pf::String> processorAssetIDsForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group) = 0;
    // Asset id to the greatest modification date last sent, or the null marker when never sent.
    virtual pf::Dictionary processorMaxModificationDatesDictionaryForKeyGroup(
        KRAnnotationCloudSyncProcessor&, int64_t group)
        = 0;
    virtual pf::String processorVersionForAssetIDInKeyGroup(
        KRAnnotationCloudSyncProcessor&, const pf::String& assetID, int64_t group)
        = 0;
    // date: nullopt when no sent date is to be recorded.
    virtual void processorSetVersionMaxModificationDateForAssetIDInKeyGroup(KRAnnotationCloudSyncProcessor&,
        const pf::String& version, std::optional<pf::Date> date, const pf::String& assetID, int64_t group)
        = 0;
    // Whether the group takes part in gets; nullopt counts as yes.
    virtual std::optional<bool> processorShouldGetKeysForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group)
    {
        return std::nullopt;
    }
};

// Tells the sync engine which annotation keys to get and set, writes a key's value from the annotation store and
// merges a received value back into it. It keeps nothing across runs: versions and sent dates live in the data
// source. Everything runs on the sync engine's queue, where the processor's own context lives too.
//
// Sent dates are kept per group and asset: one asset's user and global keys are sent and acknowledged apart, so the
// global annotation's date never stands in for the user annotations' (or the other way round).
class KRAnnotationCloudSyncProcessor : public pf::Object, public GVCloudSyncTransactionProcessing {
public:
    // Raises: the processor needs a data source.
    KRAnnotationCloudSyncProcessor();
    // Loads the key groups from the data source (not retained).
    explicit KRAnnotationCloudSyncProcessor(const std::shared_ptr<KRAnnotationCloudSyncProcessorDataSource>&);

    pf::String className() const override { return "KRAnnotationCloudSyncProcessor"; }

    std::shared_ptr<KRAnnotationCloudSyncProcessorDataSource> dataSource() const { return m_dataSource.lock(); }
    const std::shared_ptr<KRAnnotationProvider>& annotationProvider() const { return m_annotationProvider; }
    void setAnnotationProvider(std::shared_ptr<KRAnnotationProvider> provider)
    {
        m_annotationProvider = std::move(provider);
    }
    const std::vector<std::shared_ptr<KRAnnotationCSKeyGroup>>& keyGroups() const { return m_keyGroups; }
    // The dirty assets' current maxima, from the last computation of set keys (a later group's entry for an asset
    // shows over an earlier one's here; the merges read the entry of their own group).
    pf::Dictionary sentMaxModificationDates() const;
    // Made on first use on the provider's store.
    std::shared_ptr<KRAnnotationManagedObjectContext> moc();

    bool canProcessKey(const pf::String& key) const;
    pf::String keyForAssetID(const pf::String& assetID, int64_t inKeyGroup) const;
    pf::String assetIDForKey(const pf::String& key, int64_t inKeyGroup) const;

    // GVCloudSyncTransactionProcessing
    std::optional<std::vector<pf::String>> keysForTransaction(const GVCloudSyncTransactionRef&) override;
    pf::String versionForGetTransaction(const GVCloudSyncTransactionRef&, const pf::String& key) override;
    pf::Data dataForSetTransaction(
        const GVCloudSyncTransactionRef&, const pf::String& key, pf::String* version) override;
    void transaction(const GVCloudSyncTransactionRef&, const pf::Data& mergeData, const pf::String& forKey,
        const pf::String& version, bool mismatch, const std::function<void(bool)>& finishedBlock) override;

private:
    std::shared_ptr<KRAnnotationManagedObjectContext> currentContext();
    std::shared_ptr<KRAnnotationCSKeyGroup> keyGroupForKey(const pf::String& key) const;
    std::vector<pf::String> keysForGetTransaction();
    std::vector<pf::String> keysForSetTransaction();
    pf::Dictionary assetsWithDirtyAnnotationsOfTypes(
        const std::vector<pf::Value>& types, const pf::Dictionary& lastSent);
    void populateValueForNode(KRAnnotationCloudSyncNode&, const KRAnnotationCSKeyGroup&);
    bool mergeNode(KRAnnotationCloudSyncNode&, const KRAnnotationCSKeyGroup&);
    void acknowledgeMergingServerAnnotations(const pf::Array&, const pf::String& assetID);

    std::weak_ptr<KRAnnotationCloudSyncProcessorDataSource> m_dataSource;
    std::shared_ptr<KRAnnotationProvider> m_annotationProvider;
    std::vector<std::shared_ptr<KRAnnotationCSKeyGroup>> m_keyGroups;
    std::map<int64_t, pf::Dictionary> m_sentMaxModificationDates; // by group index: asset id to date
    std::shared_ptr<KRAnnotationManagedObjectContext> m_moc;
};
