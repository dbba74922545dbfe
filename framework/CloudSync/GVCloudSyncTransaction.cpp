/*
 * Holds what one request needs, shared between threads. The domain, URL, processor and user info
 * can change, so their accessors take the lock and return copies; the type and keys are const
 * after construction and are read without it. The mutex is not recursive, so code holding it must
 * not call a locking accessor.
 */
#include "framework/CloudSync/GVCloudSyncTransaction.h"

#include "platform/foundation/Format.h"

GVCloudSyncTransaction::GVCloudSyncTransaction(
    int32_t type, const pf::String& domain, const pf::URL& URL, std::vector<pf::String> keys)
    : m_domain(domain)
    , m_URL(URL)
    , m_type(type)
    , m_keys(std::move(keys))
{
}

pf::String GVCloudSyncTransaction::domain() const
{
    std::lock_guard lock(m_lock);
    return m_domain;
}

void GVCloudSyncTransaction::setDomain(const pf::String& domain)
{
    std::lock_guard lock(m_lock);
    m_domain = domain;
}

pf::URL GVCloudSyncTransaction::URL() const
{
    std::lock_guard lock(m_lock);
    return m_URL;
}

void GVCloudSyncTransaction::setURL(const pf::URL& URL)
{
    std::lock_guard lock(m_lock);
    m_URL = URL;
}

std::shared_ptr<GVCloudSyncTransactionProcessing> GVCloudSyncTransaction::processor() const
{
    std::lock_guard lock(m_lock);
    return m_processor;
}

void GVCloudSyncTransaction::setProcessor(std::shared_ptr<GVCloudSyncTransactionProcessing> processor)
{
    std::lock_guard lock(m_lock);
    // The old processor is released while the lock is held, so if this was its last reference, its
    // destructor must not call a locking accessor of this transaction.
    m_processor = std::move(processor);
}

pf::Dictionary GVCloudSyncTransaction::userInfo() const
{
    std::lock_guard lock(m_lock);
    return m_userInfo;
}

void GVCloudSyncTransaction::setUserInfo(const pf::Dictionary& userInfo)
{
    std::lock_guard lock(m_lock);
    m_userInfo = userInfo;
}

void GVCloudSyncTransaction::setUserInfoValue(const pf::Value& value, const pf::String& key)
{
    std::lock_guard lock(m_lock);
    // One lock covers the change, so two threads setting different keys both succeed; userInfo()
    // followed by setUserInfo() could lose one of them.
    m_userInfo.set(key, value);
}

pf::Value GVCloudSyncTransaction::userInfoValueForKey(const pf::String& key) const
{
    std::lock_guard lock(m_lock);
    return m_userInfo[key];
}

pf::String GVCloudSyncTransaction::description() const
{
    const char* typeName = m_type == typeGet ? "GET" : m_type == typeSet ? "SET" : "Unknown";
    pf::String suffix;
    if (m_keys.size() == 1)
        suffix = m_keys.front();
    else if (!m_keys.empty())
        suffix = pf::format(" keyCount:%lu", static_cast<unsigned long>(m_keys.size()));
    else
        suffix = "";
    return pf::format("<%@:%p type:%s%@>", className(), static_cast<const void*>(this), typeName, suffix);
}
