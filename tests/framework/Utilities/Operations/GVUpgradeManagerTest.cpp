/*
 * Checks a manager that collects upgrade tasks, runs them once started and then tells its delegate
 * on the main thread, passing on the launch options and any URLs received meanwhile. The finish is
 * noticed by observing the count of remaining tasks, so tasks must be added before the start. The
 * tests run the main thread until the delegate has been told.
 */
#include "framework/Utilities/GVUpgradeManager.h"

#include "framework/Utilities/GVUpgradeTask.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

constexpr double patience = 10;

// Keeps what the delegate was given; opened stays empty if no URLs are sent.
class RecordingDelegate : public GVUpgradeManagerDelegate {
public:
    void upgradeManagerDidFinishLaunchingWithOptions(
        GVUpgradeManager&, const std::shared_ptr<pf::Application>&, const pf::Dictionary& options) override
    {
        finished = true;
        onMain = pf::dispatch::Queue::isMainThread();
        launchOptions = options;
    }
    void upgradeManagerOpenUrls(GVUpgradeManager&, const std::vector<pf::URL>& urls) override { opened = urls; }

    std::atomic<bool> finished { false };
    bool onMain = false;
    pf::Dictionary launchOptions;
    std::vector<pf::URL> opened;
};

} // namespace

TEST(GVUpgradeManagerTest, RunsTasksThenTellsTheDelegateOnTheMainThread)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    GVUpgradeManager manager(delegate, std::make_shared<pf::Application>(), { { "launched", true } });
    std::atomic<int> ran { 0 };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(manager.addTask(std::make_shared<GVBlockUpgradeTask>([&] { ++ran; })));
    // Held back until the upgrade is done, then handed over together with the finish.
    manager.addPostUpgradeOpenUrl(pf::URL::fromString("podcasts://show"));
    EXPECT_EQ(ran, 0) << "nothing runs before the start";
    manager.startUpgradeTasks();
    // Refused after the start. Had it run all the same, its 100 would show in the final count of
    // 3.
    EXPECT_FALSE(manager.addTask(std::make_shared<GVBlockUpgradeTask>([&] { ran += 100; })));
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return delegate->finished.load(); }, patience));
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(delegate->onMain);
    EXPECT_EQ(delegate->launchOptions.get("launched")->boolValue(), true);
    ASSERT_EQ(delegate->opened.size(), 1u);
    // The observation ends with the finish, so the finish cannot be reported a second time.
    EXPECT_FALSE(manager.isObservingCount());
}

TEST(GVUpgradeManagerTest, WithoutUrlsOpenUrlsIsNotSentAndCancelledTasksStillFinish)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    GVUpgradeManager manager(delegate, nullptr, {});
    std::atomic<bool> ran { false };
    manager.addTask(std::make_shared<GVBlockUpgradeTask>([&] { ran = true; }));
    // Cancelled before the start, so the block never runs; the task still leaves the count, which
    // is what lets the finish come.
    manager.cancelUpgradeTasks();
    manager.startUpgradeTasks();
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return delegate->finished.load(); }, patience));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(delegate->opened.empty());
}

// The finish follows from a change of the count. With no tasks the count never changes, so the
// manager goes on observing.
TEST(GVUpgradeManagerTest, WithNoTaskTheFinishNeverComes)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    GVUpgradeManager manager(delegate, nullptr, {});
    manager.startUpgradeTasks();
    // A short limit, because this wait is expected to run out in full.
    EXPECT_FALSE(pf::testing::runMainUntil([&] { return delegate->finished.load(); }, 0.2));
    EXPECT_TRUE(manager.isObservingCount());
}
