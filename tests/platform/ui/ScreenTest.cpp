/*
 * Checks the list of connected screens, the notifications about changes to it, and how windows and
 * the application frame depend on a screen. The fixture listens to the default notification center
 * and keeps the connect and disconnect notices with their screens; tests then compare that record
 * with the list. Screens, the observer and the status bar frame are shared by the process, so each
 * test has to put back what it changed.
 */
#include "platform/ui/Screen.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback captures the fixture by address, so the token must be used to remove it
        // before the fixture is destroyed. It filters by name itself, which keeps unrelated
        // notifications out of the record.
        token = pf::NotificationCenter::defaultCenter()->addObserver(
            pf::String(), nullptr, nullptr, [this](const pf::Notification& note) {
                std::string name = note.name().utf8();
                if (name == pf::ScreenDidConnectNotification || name == pf::ScreenDidDisconnectNotification)
                    heard.emplace_back(name, std::dynamic_pointer_cast<pf::Screen>(note.object()));
            });
    }
    void TearDown() override
    {
        // The observer goes first, so nothing posted while the screens are reset reaches the
        // record.
        pf::NotificationCenter::defaultCenter()->removeObserver(token);
        pf::testing::resetScreens();
    }
    pf::NotificationCenter::Token token;
    std::vector<std::pair<std::string, std::shared_ptr<pf::Screen>>> heard;
};

TEST_F(ScreenTest, ConnectingAndDisconnectingAScreenChangesTheListAndTellsObservers)
{
    // The assertion stops the test on a wrong count, because the next line indexes the list.
    ASSERT_EQ(pf::Screen::screens().size(), 1u);
    EXPECT_EQ(pf::Screen::screens()[0], pf::Screen::mainScreen());
    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 1920, 1080), 1);
    ASSERT_EQ(pf::Screen::screens().size(), 2u);
    EXPECT_EQ(pf::Screen::screens()[1], tv);
    EXPECT_EQ(tv->bounds().size.width, 1920);
    EXPECT_EQ(tv->scale(), 1);
    pf::testing::disconnectScreen(tv);
    // Repeated on purpose: the second call must neither shorten the list again nor post another
    // notice.
    pf::testing::disconnectScreen(tv);
    EXPECT_EQ(pf::Screen::screens().size(), 1u);
    ASSERT_EQ(heard.size(), 2u) << "a second disconnection of the same screen says nothing";
    EXPECT_EQ(heard[0].first, pf::ScreenDidConnectNotification);
    EXPECT_EQ(heard[0].second, tv);
    EXPECT_EQ(heard[1].first, pf::ScreenDidDisconnectNotification);
    EXPECT_EQ(heard[1].second, tv);
}

TEST_F(ScreenTest, AWindowPlacedOnAnExternalScreenRendersAtThatScreensSize)
{
    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 64, 36), 1);
    auto window = pf::Window::create(tv->bounds());
    window->setScreen(tv);
    window->setBackgroundColor(pf::Color::rgb(1, 0, 0));
    auto render = pf::testing::renderWindow(*window);
    // At scale 1 the pixel size equals the screen's size in points, 64 by 36, and not that of the
    // main screen.
    EXPECT_EQ(render->width(), 64);
    EXPECT_EQ(render->height(), 36);
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    window->resignKeyWindow();
    EXPECT_FALSE(window->isKeyWindow());
    // Resigning leaves no key window at all; the role does not pass to another one.
    EXPECT_FALSE(pf::Window::keyWindow());
}

TEST(ScreenApplicationFrame, TheMainScreenLeavesOutTheStatusBarStripAndAnExternalOneDoesNot)
{
    ScopedMainScreen screen(pf::Size { 320, 480 });
    auto application = pf::Application::sharedApplication();
    // The shared application outlives this test, so its bar frame is kept here and put back at the
    // end.
    pf::Rect saved = application->statusBarFrame();
    // Pairs a status bar frame with the application frame expected on a 320 by 480 screen. A bar
    // 20 points thick leaves 480 - 20 = 460 points below it, and the side bar also takes 20 from
    // the top. An oversized bar takes no more than the full 480, leaving height 0 and not a
    // negative one.
    struct Case {
        pf::Rect bar;
        pf::Rect frame;
    } cases[] = {
        { pf::Rect(), pf::Rect(0, 0, 320, 480) },
        { pf::Rect(0, 0, 320, 20), pf::Rect(0, 20, 320, 460) },
        { pf::Rect(0, 0, 20, 480), pf::Rect(0, 20, 320, 460) }, // a bar along the side in landscape
        { pf::Rect(0, 0, 2000, 2000), pf::Rect(0, 480, 320, 0) },
    };
    for (const Case& c : cases) {
        application->setStatusBarFrame(c.bar);
        EXPECT_EQ(pf::Screen::mainScreen()->applicationFrame(), c.frame) << pf::description(c.bar).utf8();
    }
    // A real bar is in place before the external screen is measured; otherwise its full 1280 by
    // 720 frame would prove nothing about the bar being ignored.
    application->setStatusBarFrame(pf::Rect(0, 0, 320, 20));
    auto external = pf::testing::connectScreen(pf::Rect(0, 0, 1280, 720), 1);
    EXPECT_EQ(external->applicationFrame(), pf::Rect(0, 0, 1280, 720));
    pf::testing::resetScreens();
    application->setStatusBarFrame(saved);
}

} // namespace
