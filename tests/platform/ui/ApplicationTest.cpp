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
        pf::Clock::setVirtual();
        application = std::make_shared<Application>();
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    std::shared_ptr<Application> application;
};

TEST_F(ApplicationTest, ExpiryCallsOpenHandlersOnTheMainQueueAndEndsWhatTheyLeaveOpen)
{
    int expired = 0;
    pf::BackgroundTaskIdentifier polite = 0;
    polite = application->beginBackgroundTask([&] {
        ++expired;
        application->endBackgroundTask(polite);
    });
    auto ended = application->beginBackgroundTask([] {});
    auto early = application->beginBackgroundTask([&] { ADD_FAILURE() << "an ended task is not told of the expiry"; });
    application->endBackgroundTask(early);
    EXPECT_EQ(application->backgroundTimeRemaining(), Application::unlimitedTime);

    application->enterBackground(30);
    pf::Clock::advance(10);
    pf::testing::runMainUntilIdle();
    EXPECT_DOUBLE_EQ(application->backgroundTimeRemaining(), 20);
    EXPECT_EQ(application->openBackgroundTaskCount(), 2u);

    pf::Clock::advance(20);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(expired, 1);
    EXPECT_FALSE(application->isBackgroundTaskOpen(ended));
    EXPECT_EQ(application->backgroundTimeRemaining(), 0);
    EXPECT_EQ(application->beginBackgroundTask([] {}), pf::InvalidBackgroundTask);
}

TEST_F(ApplicationTest, ReturningToTheForegroundCancelsTheExpiry)
{
    bool expired = false;
    application->beginBackgroundTask([&] { expired = true; });
    application->enterBackground(5);
    application->enterForeground();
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
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(warnings, 1);
}
