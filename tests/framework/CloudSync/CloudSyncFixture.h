/*
 * Gives the cloud sync tests a scripted transaction processor, helpers that build server answers,
 * and a fixture that puts process-wide services into a known state. A test fills the processor's
 * tables, attaches it to a transaction, lets the code under test call it, and then reads copies of
 * the recorded calls. Clock, home folder, preferences, store service and account are shared by the
 * whole process, so a derived fixture has to run this SetUp before its own preparation and this
 * TearDown after its own cleanup.
 */
#pragma once

#include "framework/CloudSync/GVCloudSyncController.h"
#include "framework/CloudSync/GVCloudSyncError.h"
#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "framework/Utilities/Data+Gzip.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/StandardFolders.h"
#include "platform/net/AccountStore.h"
#include "platform/net/StoreOperation.h"
#include "platform/ui/AlertView.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <vector>

namespace cloudsync {

// A processor that answers from tables and writes down every call it gets. Safe from any thread.
class RecordingProcessor : public pf::Object, public GVCloudSyncTransactionProcessing {
public:
    struct Merge {
        pf::String key;
        pf::String version;
        std::string data;
        bool mismatch;
    };
    struct Finish {
        bool success;
        int64_t code; // 0 without an error
    };

    // These tables and options are plain fields that tests write without taking the lock, so fill
    // them before the transaction is scheduled.
    std::map<pf::String, pf::Data> data; // set values
    std::map<pf::String, pf::String> versions;
    // Nullopt expresses no choice of keys, which is different from choosing an empty list.
    std::optional<std::vector<pf::String>> chosenKeys;
    std::optional<bool> optIn;
    bool markDirty { false };
    // How often the block of one merge is called: 0 would leave the merge unanswered, 2 would
    // answer it twice.
    int finishCallsPerMerge { 1 };

    pf::String versionForGetTransaction(const GVCloudSyncTransactionRef&, const pf::String& key) override
    {
        std::lock_guard lock(m_lock);
        m_askedAt.push_back(pf::Clock::monotonic());
        auto found = versions.find(key);
        return found == versions.end() ? pf::String() : found->second;
    }
    pf::Data dataForSetTransaction(
        const GVCloudSyncTransactionRef&, const pf::String& key, pf::String* version) override
    {
        std::lock_guard lock(m_lock);
        auto foundVersion = versions.find(key);
        // A key without a known version leaves the caller's string as it was; a null pointer means
        // that no version is wanted.
        if (version && foundVersion != versions.end())
            *version = foundVersion->second;
        auto found = data.find(key);
        return found == data.end() ? pf::Data() : found->second;
    }
    void transaction(const GVCloudSyncTransactionRef&, const pf::Data& mergeData, const pf::String& forKey,
        const pf::String& version, bool mismatch, const std::function<void(bool)>& finishedBlock) override
    {
        {
            // The inner scope releases the lock before the block runs. The mutex is not recursive,
            // so a block that led back into this processor on the same thread would otherwise
            // deadlock.
            std::lock_guard lock(m_lock);
            m_merges.push_back({ forKey, version, std::string(mergeData.view()), mismatch });
        }
        for (int call = 0; call < finishCallsPerMerge; ++call)
            finishedBlock(markDirty);
    }
    std::optional<std::vector<pf::String>> keysForTransaction(const GVCloudSyncTransactionRef&) override
    {
        return chosenKeys;
    }
    void transactionDidFinish(const GVCloudSyncTransactionRef&, bool success, const GVCloudSyncErrorRef& error) override
    {
        std::lock_guard lock(m_lock);
        m_finishes.push_back({ success, error ? error->code() : 0 });
    }
    std::optional<bool> requiresUserOptInForTransaction(const GVCloudSyncTransactionRef&) override { return optIn; }

    // Returns a copy, so a test can look through the merges while other threads go on recording.
    std::vector<Merge> merges() const
    {
        std::lock_guard lock(m_lock);
        return m_merges;
    }
    std::vector<Finish> finishes() const
    {
        std::lock_guard lock(m_lock);
        return m_finishes;
    }
    // When a get asked for its versions (once a key, for each request built), on the clock.
    std::vector<double> askedAt() const
    {
        std::lock_guard lock(m_lock);
        return m_askedAt;
    }

    pf::String className() const override { return "RecordingProcessor"; }

private:
    mutable std::mutex m_lock;
    std::vector<Merge> m_merges;
    std::vector<Finish> m_finishes;
    std::vector<double> m_askedAt;
};

inline pf::Data bytes(std::string_view text)
{
    return pf::Data::fromBytes(text);
}

// Builds one element of an answer's values array. The value is compressed here and reaches the
// processor inflated: an entry made from "fresh" is merged as the plain text "fresh".
inline pf::Dictionary entry(const pf::String& key, const pf::String& version, std::string_view value)
{
    return pf::Dictionary { { "key", key }, { "version", version }, { "value", Data_Gzip::gzipDeflate(bytes(value)) } };
}

// A clean process: virtual clock, preferences in a fresh home, no scripted answers, no account, no alerts.
class CloudSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual(800000000);
        // The home changes before the preferences are reset, and TearDown changes it back after
        // its own reset, so both resets run with the temporary home in place.
        pf::StandardFolders::setHome(m_home.path());
        pf::UserDefaults::resetAll();
        pf::net::StoreService::shared().reset();
        pf::net::AccountStore::defaultStore()->setActiveAccount(nullptr);
        pf::AlertView::resetRecord();
    }
    void TearDown() override
    {
        // Blocks still queued on the main thread run first, while the account, preferences and
        // virtual clock they may use are still in place.
        pf::testing::runMainUntilIdle();
        pf::net::StoreService::shared().reset();
        pf::net::AccountStore::defaultStore()->setActiveAccount(nullptr);
        pf::UserDefaults::resetAll();
        pf::StandardFolders::setHome(pf::String());
        pf::Clock::setReal();
    }
    static void signIn(uint64_t identifier, const pf::String& name)
    {
        pf::net::AccountStore::defaultStore()->setActiveAccount(
            std::make_shared<pf::net::StoreAccount>(identifier, name));
    }

    testsupport::TemporaryFolder m_home;
};

} // namespace cloudsync
