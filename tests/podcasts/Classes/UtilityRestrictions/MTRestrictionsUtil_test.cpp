/*
 * Checks the cached answer on explicit content, the notification of its changes, the administrator
 * check and the table of alert trigger words. The cache is process-wide, so the fixture clears it
 * before and after each test. A typical test sets the device value, asks or reloads, and drains
 * the main queue before it looks at the posts; the device's query count tells a cached answer from
 * a fresh one.
 */
#include "platform/device/Restrictions.h"
#include "platform/device/StoreRestrictions.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"
#include "podcasts/Classes/Utility/MTRestrictionsUtil.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using BoolValue = pf::Restrictions::BoolValue;

class MTRestrictionsUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An answer left from an earlier test would keep the first question from reaching the
        // device and upset the query counts.
        pf::testing::resetSharedInstances();
        pf::Restrictions::sharedConnection().reset();
        pf::StoreRestrictions::shared().reset();
        m_token = pf::NotificationCenter::defaultCenter()->addObserver(
            MTExplicitContentAllowedDidChangeNotification, nullptr, nullptr, [this](const pf::Notification& note) {
                m_posts++;
                // Accumulated with "and", so one wrong post leaves the flag false for the rest of
                // the test.
                m_postedOnMain = m_postedOnMain && pf::dispatch::Queue::isMainThread();
                m_postedWithoutObject = m_postedWithoutObject && !note.object() && note.userInfo().size() == 0;
                // Observers may ask again at once: the lock is not held while they run.
                m_allowedSeenByObserver = MTRestrictionsUtil::isExplicitContentAllowed();
            });
    }
    void TearDown() override
    {
        // Posts still queued are delivered before the observer goes, since its block writes to
        // members of this fixture.
        pf::testing::runMainUntilIdle();
        pf::NotificationCenter::defaultCenter()->removeObserver(m_token);
        pf::testing::resetSharedInstances();
        pf::Restrictions::sharedConnection().reset();
        pf::StoreRestrictions::shared().reset();
    }
    // Changes the device only. A cached answer stays as it is until reloadSettings() runs.
    static void setDevice(BoolValue value)
    {
        pf::Restrictions::sharedConnection().setEffectiveBoolValue(
            pf::Restrictions::ExplicitContentAllowedSetting, value);
    }
    static uint64_t asked() { return pf::Restrictions::sharedConnection().queryCount(); }

    pf::NotificationCenter::Token m_token;
    int m_posts { 0 };
    bool m_postedOnMain { true };
    bool m_postedWithoutObject { true };
    // Stays empty until the first post, so comparing it with false also proves that the observer
    // ran.
    std::optional<bool> m_allowedSeenByObserver;
};

} // namespace

TEST_F(MTRestrictionsUtilTest, OnlyTheExplicitYesValueAllowsExplicitContent)
{
    const std::pair<BoolValue, bool> cases[]
        = { { BoolValue::ExplicitYes, true }, { BoolValue::ExplicitNo, false }, { BoolValue::NotSet, false } };
    for (auto [value, allowed] : cases) {
        // The fetch bypasses the cache: each value shows at once without a reload. A value that is
        // not set counts as not allowed.
        setDevice(value);
        EXPECT_EQ(MTRestrictionsUtil::_fetchIsExplicitContentAllowed(), allowed);
    }
}

TEST_F(MTRestrictionsUtilTest, TheAnswerIsCachedUntilReloaded)
{
    setDevice(BoolValue::ExplicitYes);
    EXPECT_TRUE(MTRestrictionsUtil::isExplicitContentAllowed());
    EXPECT_EQ(asked(), 1u);
    // The device now says no, but the cached yes is still given and the query count stays at 1.
    setDevice(BoolValue::ExplicitNo);
    EXPECT_TRUE(MTRestrictionsUtil::isExplicitContentAllowed());
    EXPECT_EQ(asked(), 1u);

    // The reload asks the device once and stores the answer, so the question after it adds no
    // query and the total is 2.
    MTRestrictionsUtil::reloadSettings();
    EXPECT_FALSE(MTRestrictionsUtil::isExplicitContentAllowed());
    EXPECT_EQ(asked(), 2u);
}

TEST_F(MTRestrictionsUtilTest, ReloadPostsOnTheMainQueueOnlyForARealChange)
{
    setDevice(BoolValue::ExplicitYes);
    // Fills the cache, so the reload has an earlier answer to compare with and finds no change.
    EXPECT_TRUE(MTRestrictionsUtil::isExplicitContentAllowed());
    MTRestrictionsUtil::reloadSettings();
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(m_posts, 0);

    setDevice(BoolValue::NotSet);
    // Reloading from another thread shows that the post is sent to the main queue and not made in
    // place. Since this thread does not drain that queue yet, the count is still 0 after the join.
    std::thread([] { MTRestrictionsUtil::reloadSettings(); }).join();
    EXPECT_EQ(m_posts, 0) << "posted asynchronously";
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(m_posts, 1);
    EXPECT_TRUE(m_postedOnMain);
    EXPECT_TRUE(m_postedWithoutObject);
    // The observer already reads the new answer, so the cache has to be updated before the post
    // goes out.
    EXPECT_EQ(m_allowedSeenByObserver, false);

    MTRestrictionsUtil::reloadSettings();
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(m_posts, 1);
}

TEST_F(MTRestrictionsUtilTest, AFirstReloadAlwaysPosts)
{
    setDevice(BoolValue::ExplicitNo);
    // With nothing cached there is no earlier answer to compare with, so even a plain no is
    // posted. The reload also fills the cache, which is why the question below adds no query.
    MTRestrictionsUtil::reloadSettings();
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(m_posts, 1);
    EXPECT_FALSE(MTRestrictionsUtil::isExplicitContentAllowed());
    EXPECT_EQ(asked(), 1u);
}

TEST_F(MTRestrictionsUtilTest, ConcurrentFirstCallsAskTheDeviceOnce)
{
    setDevice(BoolValue::ExplicitYes);
    std::vector<std::thread> threads;
    std::atomic<int> allowed { 0 };
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&] { allowed += MTRestrictionsUtil::isExplicitContentAllowed(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(allowed, 8);
    // Threads that arrive during the first query must wait for its answer instead of asking for
    // themselves.
    EXPECT_EQ(asked(), 1u);
}

TEST_F(MTRestrictionsUtilTest, AdministratorRestrictsOnlyWhenExplicitContentIsBarred)
{
    auto& store = pf::StoreRestrictions::shared();
    setDevice(BoolValue::ExplicitYes);
    // This setting alone would mean a restriction, but while explicit content is allowed the check
    // ends before it reaches the store.
    store.setActiveAccountCanChangeRestrictions(false);
    EXPECT_FALSE(MTRestrictionsUtil::_isRestrictedByAdministrator());
    EXPECT_EQ(store.queryCount(), 0u) << "the store services are not asked";

    setDevice(BoolValue::ExplicitNo);
    // Needed because the check above cached the yes; without a reload the new device value would
    // not be seen.
    MTRestrictionsUtil::reloadSettings();
    EXPECT_TRUE(MTRestrictionsUtil::_isRestrictedByAdministrator());
    // Takes effect without a reload, so the account's permission is asked for anew on each check.
    store.setActiveAccountCanChangeRestrictions(true);
    EXPECT_FALSE(MTRestrictionsUtil::_isRestrictedByAdministrator());
}

TEST_F(MTRestrictionsUtilTest, AlertTriggerWordsAndTheirSupport)
{
    struct Case {
        pf::String word;
        int64_t code;
        bool supported;
    };
    // Words must match exactly: another case or a leading space gives -1, as do empty and null
    // strings. A known word need not be supported: "onAddToLibrary" has code 4 but no alert.
    const Case cases[] = {
        { "onLaunch", 0, true },
        { "onContainerLoad", 1, true },
        { "onPlay", 2, true },
        { "onPurchase", 3, true },
        { "onAddToLibrary", 4, false },
        { "onOpen", 5, true },
        { "OnPlay", -1, false },
        { "onplay", -1, false },
        { " onPlay", -1, false },
        { "", -1, false },
        { pf::String(), -1, false },
    };
    for (const Case& c : cases) {
        int64_t code = MTRestrictionsUtil::explicitRestrictionAlertTypeForTypeString(c.word);
        EXPECT_EQ(code, c.code) << c.word.utf8();
        EXPECT_EQ(MTRestrictionsUtil::_supportsExplicitRestrictionAlertOfType(code), c.supported) << c.word.utf8();
    }
    // Codes outside 0 to 5 must be refused, extremes included. A check by bit mask would need a
    // range test first, because shifting by 64 or by a negative amount is undefined.
    for (int64_t code : { int64_t(6), int64_t(64), int64_t(-2), INT64_MIN })
        EXPECT_FALSE(MTRestrictionsUtil::_supportsExplicitRestrictionAlertOfType(code)) << code;
}
