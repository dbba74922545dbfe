/*
 * Turns key-value reads and writes into controller transactions. The public calls narrow down to
 * scheduleTransactionWithType(), which picks domain and URL, gives a new processor the keys,
 * values and completion, and hands the transaction to the controller. The processor also receives
 * a retry block that leads back to the same method, so a retry is a new transaction with a new
 * processor. The lock guards the domain only.
 */
#include "framework/CloudSync/GVCloudSyncKeyValueStore.h"

#include "framework/CloudSync/GVCloudSyncController.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

GVCloudSyncKeyValueStore::GVCloudSyncKeyValueStore()
{
    throw pf::Exception("NSGenericException",
        pf::format("Please use the designated initializer [%@ %@]", className(), pf::String("initWithController:")));
}

GVCloudSyncKeyValueStore::GVCloudSyncKeyValueStore(std::shared_ptr<GVCloudSyncController> controller)
    : m_controller(std::move(controller))
{
    PF_ASSERT_PARAM(m_controller);
}

pf::String GVCloudSyncKeyValueStore::domain() const
{
    std::lock_guard lock(m_lock);
    return m_domain;
}

void GVCloudSyncKeyValueStore::setDomain(const pf::String& domain)
{
    std::lock_guard lock(m_lock);
    m_domain = domain;
}

void GVCloudSyncKeyValueStore::setData(const pf::Data& data, const pf::String& forKey, CompletionBlock completion)
{
    // One null argument turns the whole call into a set without keys or values, rather than
    // dropping it, so the completion is still given to a transaction.
    if (data.isNull() || forKey.isNull()) {
        setDataAndKeysFromDictionary(std::nullopt, std::move(completion));
        return;
    }
    setDataAndKeysFromDictionary(pf::Dictionary { { forKey, data } }, std::move(completion));
}

void GVCloudSyncKeyValueStore::dataForKey(const pf::String& key, CompletionBlock completion)
{
    dataForKeys({ key }, std::move(completion));
}

void GVCloudSyncKeyValueStore::dataForKeys(const std::vector<pf::String>& keys, CompletionBlock completion)
{
    scheduleTransactionWithType(GVCloudSyncTransaction::typeGet, std::move(completion), keys, std::nullopt);
}

void GVCloudSyncKeyValueStore::setDataAndKeysFromDictionary(
    const std::optional<pf::Dictionary>& values, CompletionBlock completion)
{
    std::vector<pf::String> keys = values ? values->keys() : std::vector<pf::String> {};
    scheduleTransactionWithType(GVCloudSyncTransaction::typeSet, std::move(completion), std::move(keys), values);
}

void GVCloudSyncKeyValueStore::scheduleTransactionWithType(
    int32_t type, CompletionBlock completion, std::vector<pf::String> keys, std::optional<pf::Dictionary> values)
{
    // Read through domain() to take the lock once and work on a copy. A later setDomain() does not
    // affect this transaction, but a retry reads the domain afresh.
    pf::String transactionDomain = domain();
    if (transactionDomain.isNull())
        transactionDomain = m_controller->defaultDomain();
    pf::URL URL;
    if (type == GVCloudSyncTransaction::typeGet)
        URL = m_controller->defaultGetURL();
    else if (type == GVCloudSyncTransaction::typeSet)
        URL = m_controller->defaultSetURL();

    auto processor = std::make_shared<GVCloudSyncKeyValueStoreProcessor>();
    // Completion, keys and values are copied here, not moved, because the retry block below
    // captures them too.
    processor->setCompletionBlock(completion);
    processor->setKeys(keys);
    // A get starts without values, since the processor fills this field with what the server
    // returns.
    processor->setValues(type == GVCloudSyncTransaction::typeGet ? std::nullopt : values);
    // The retry block holds a strong reference, so the store lives until a pending retry has run.
    // This requires the store to be owned by a shared_ptr; otherwise shared_from_this() throws.
    auto store = std::static_pointer_cast<GVCloudSyncKeyValueStore>(shared_from_this());
    processor->setRetryBlock([store, type, completion, keys, values] {
        store->scheduleTransactionWithType(type, completion, keys, values);
    });
    auto transaction = std::make_shared<GVCloudSyncTransaction>(type, transactionDomain, URL, keys);
    transaction->setProcessor(processor);
    m_controller->scheduleTransaction(transaction);
}
