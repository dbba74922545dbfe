#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class GVCloudSyncTransactionProcessing;

// One get (type 1) or set (type 2) of keys in a domain, posted to one URL, with the processor that supplies and
// absorbs the values. Other types are carried but list no keys. Every property may be read on any thread.
class GVCloudSyncTransaction : public pf::Object {
public:
    static constexpr int32_t typeGet = 1;
    static constexpr int32_t typeSet = 2;

    GVCloudSyncTransaction(int32_t type, const pf::String& domain, const pf::URL& URL, std::vector<pf::String> keys);

    pf::String domain() const;
    void setDomain(const pf::String&);
    pf::URL URL() const;
    void setURL(const pf::URL&);
    std::shared_ptr<GVCloudSyncTransactionProcessing> processor() const;
    void setProcessor(std::shared_ptr<GVCloudSyncTransactionProcessing>);
    pf::Dictionary userInfo() const;
    void setUserInfo(const pf::Dictionary&);
    int32_t type() const { return m_type; }
    const std::vector<pf::String>& keys() const { return m_keys; }

    // How many of this transaction's authenticated requests the store answered with its authentication error (-4),
    // over all its sends; the controller's back-off and give-up go by it.
    int32_t authenticationFailureCount() const { return m_authenticationFailureCount.load(); }
    // Counts one more and answers the new count.
    int32_t incrementAuthenticationFailureCount() { return ++m_authenticationFailureCount; }

    void setUserInfoValue(const pf::Value&, const pf::String& key);
    pf::Value userInfoValueForKey(const pf::String& key) const;

    // "<GVCloudSyncTransaction:0x… type:GET keyCount:3>", the key itself when there is exactly one.
    pf::String description() const override;
    pf::String className() const override { return "GVCloudSyncTransaction"; }

private:
    mutable std::mutex m_lock;
    pf::String m_domain;
    pf::URL m_URL;
    std::shared_ptr<GVCloudSyncTransactionProcessing> m_processor;
    pf::Dictionary m_userInfo;
    const int32_t m_type;
    const std::vector<pf::String> m_keys;
    std::atomic<int32_t> m_authenticationFailureCount { 0 };
};

using GVCloudSyncTransactionRef = std::shared_ptr<GVCloudSyncTransaction>;
