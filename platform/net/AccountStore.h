#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace pf::net {

// One store account: its numeric identifier and its account name (an e-mail address, say).
class StoreAccount : public Object {
public:
    StoreAccount(uint64_t uniqueIdentifier, const String& accountName)
        : m_uniqueIdentifier(uniqueIdentifier)
        , m_accountName(accountName)
    {
    }
    uint64_t uniqueIdentifier() const { return m_uniqueIdentifier; }
    const String& accountName() const { return m_accountName; }
    String className() const override { return "StoreAccount"; }

private:
    uint64_t m_uniqueIdentifier;
    String m_accountName;
};

// The store framework's account store. There is no store here: tests and the host sign an account in or out.
// Safe from any thread.
class AccountStore : public Object {
public:
    static std::shared_ptr<AccountStore> defaultStore();

    // Null while no account is signed in.
    std::shared_ptr<const StoreAccount> activeAccount() const;
    void setActiveAccount(std::shared_ptr<const StoreAccount>);

    String className() const override { return "AccountStore"; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const StoreAccount> m_activeAccount;
};

} // namespace pf::net
