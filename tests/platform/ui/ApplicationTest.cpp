/*
 * Drives an application object through its lifecycle on a virtual clock: background tasks and
 * their expiry, active and foreground changes, memory warnings, orientation and nested blocking of
 * interaction. The fixture gives each test a fresh Application, and the timed tests move the clock
 * and then drain the main queue before they look at the outcome. Posts are observed through the
 * shared default notification center, limited to the fixture's application, and observers are
 * removed before the variables they write to go away.
 */
#include "platform/ui/Application.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

using pf::Application;

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock turns virtual before the application is built, so any time it reads from
        // construction onwards is test time.
        pf::Clock::setVirtual();
        application = std::make_shared<Application>();
    }
    void TearDown() override
    {
        // Drains what is still queued while the application exists and the clock is still virtual.
        // The test body's locals are already gone here, so a handler that captured them by
        // reference must not be pending any more.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    std::shared_ptr<Application> application;
};

TEST_F(ApplicationTest, ExpiryCallsOpenHandlersOnTheMainQueueAndEndsWhatTheyLeaveOpen)
{
    int expired = 0;
    // Declared ahead of the call because the handler needs the identifier that the call returns.
    // It captures the variable by reference and reads it at expiry, long after the assignment.
    pf::BackgroundTaskIdentifier polite = 0;
    polite = application->beginBackgroundTask([&] {
        ++expired;
        application->endBackgroundTask(polite);
    });
    // Its handler ends nothing, so the task is still open when its handler returns and the
    // application has to close it.
    auto ended = application->beginBackgroundTask([] {});
    auto early = application->beginBackgroundTask([&] { ADD_FAILURE() << "an ended task is not told of the expiry"; });
    application->endBackgroundTask(early);
    EXPECT_EQ(application->backgroundTimeRemaining(), Application::unlimitedTime);

    application->enterBackground(30);
    // 10 of the 30 granted have passed, which leaves 20. The two open tasks are polite and ended,
    // since early was closed before entering the background.
    pf::Clock::advance(10);
    pf::testing::runMainUntilIdle();
    EXPECT_DOUBLE_EQ(application->backgroundTimeRemaining(), 20);
    EXPECT_EQ(application->openBackgroundTaskCount(), 2u);

    // 10 + 20 reaches the limit of 30 exactly, and that is enough to expire. The handlers run on
    // the main queue, so the drain must come before the checks.
    pf::Clock::advance(20);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(expired, 1);
    EXPECT_FALSE(application->isBackgroundTaskOpen(ended));
    EXPECT_EQ(application->backgroundTimeRemaining(), 0);
    // Once the time is used up a new task is refused, not opened and expired at once.
    EXPECT_EQ(application->beginBackgroundTask([] {}), pf::InvalidBackgroundTask);
}

TEST_F(ApplicationTest, ReturningToTheForegroundCancelsTheExpiry)
{
    bool expired = false;
    application->beginBackgroundTask([&] { expired = true; });
    application->enterBackground(5);
    application->enterForeground();
    // 10 is well past the 5 granted, so an expiry that outlived enterForeground would fire in this
    // drain. Only the expiry is cancelled: the task stays open until someone ends it.
    pf::Clock::advance(10);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(expired);
    EXPECT_EQ(application->openBackgroundTaskCount(), 1u);
}

TEST_F(ApplicationTest, WithoutBackgroundTasksNothingBegins)
{
    application->setSupportsBackgroundTasks(false);
    EXPECT_EQ(application->beginBackgroundTask([] {}), pf::InvalidBackgroundTask);
}

TEST_F(ApplicationTest, MemoryWarningIsPosted)
{
    int warnings = 0;
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::ApplicationDidReceiveMemoryWarningNotification, application, nullptr, [&](auto&) { ++warnings; });
    application->receiveMemoryWarning();
    // The callback holds a reference to the local counter, so it is removed before that goes out
    // of scope.
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(warnings, 1);
}

namespace {

// Every application notification posted, in order.
class NotificationLog {
public:
    explicit NotificationLog(const std::shared_ptr<Application>& application)
    {
        for (const char* name :
            { pf::ApplicationWillResignActiveNotification, pf::ApplicationDidBecomeActiveNotification,
                pf::ApplicationDidEnterBackgroundNotification, pf::ApplicationWillEnterForegroundNotification,
                pf::ApplicationDidChangeStatusBarOrientationNotification }) {
            // The callback keeps a pointer to this log, so the log has to stay at one address
            // until its destructor removes the tokens. All names feed the same vectors, which is
            // what preserves the order between different notifications.
            m_tokens.push_back(pf::NotificationCenter::defaultCenter()->addObserver(
                name, application, nullptr, [this](const pf::Notification& notification) {
                    m_names.push_back(notification.name().utf8());
                    m_userInfo.push_back(notification.userInfo());
                }));
        }
    }
    ~NotificationLog()
    {
        for (auto& token : m_tokens)
            pf::NotificationCenter::defaultCenter()->removeObserver(token);
    }
    // Grows in step with m_userInfo: the same index in both describes one post.
    std::vector<std::string> m_names;
    std::vector<pf::Dictionary> m_userInfo;

private:
    std::vector<pf::NotificationCenter::Token> m_tokens;
};

} // namespace

TEST_F(ApplicationTest, ActiveAndBackgroundChangesPostTheirNotificationsOnce)
{
    NotificationLog log(application);
    EXPECT_TRUE(application->isActive());
    application->enterBackground(30);
    application->enterBackground(30);
    EXPECT_FALSE(application->isActive());
    application->enterForeground();
    application->enterForeground();
    EXPECT_TRUE(application->isActive());
    application->resignActive();
    application->resignActive();
    application->becomeActive();
    // Seven calls give six posts: the first enterBackground and the first enterForeground post two
    // each, resignActive and becomeActive one each, and the repeats nothing.
    EXPECT_EQ(log.m_names,
        (std::vector<std::string> { "ApplicationWillResignActiveNotification",
            "ApplicationDidEnterBackgroundNotification", "ApplicationWillEnterForegroundNotification",
            "ApplicationDidBecomeActiveNotification", "ApplicationWillResignActiveNotification",
            "ApplicationDidBecomeActiveNotification" }));
}

TEST_F(ApplicationTest, OrientationChangesCarryTheOldOrientation)
{
    NotificationLog log(application);
    EXPECT_EQ(application->statusBarOrientation(), pf::InterfaceOrientation::Portrait);
    application->setStatusBarOrientation(pf::InterfaceOrientation::LandscapeLeft);
    application->setStatusBarOrientation(pf::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(application->statusBarOrientation(), pf::InterfaceOrientation::LandscapeLeft);
    // Setting the same orientation twice posts once. This is an ASSERT because the next line
    // indexes the first entry. The 1 found there is the orientation being left, not LandscapeLeft.
    ASSERT_EQ(log.m_names.size(), 1u);
    EXPECT_EQ(log.m_userInfo[0][pf::ApplicationStatusBarOrientationUserInfoKey], pf::Value(1));

    EXPECT_EQ(application->userInterfaceLayoutDirection(), pf::LayoutDirection::LeftToRight);
    application->setUserInterfaceLayoutDirection(pf::LayoutDirection::RightToLeft);
    EXPECT_EQ(application->userInterfaceLayoutDirection(), pf::LayoutDirection::RightToLeft);
}

TEST_F(ApplicationTest, IgnoringInteractionCountsBeginsAndEnds)
{
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    application->beginIgnoringInteractionEvents();
    application->beginIgnoringInteractionEvents();
    application->endIgnoringInteractionEvents();
    // Two begins and one end leave a count of one, so events are still ignored.
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
    application->endIgnoringInteractionEvents();
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    // An unmatched end does not go below zero: the next begin ignores again.
    application->endIgnoringInteractionEvents();
    application->beginIgnoringInteractionEvents();
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
}
