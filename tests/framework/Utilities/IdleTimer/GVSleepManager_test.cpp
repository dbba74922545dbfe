/*
 * Checks how a manager keeps the application's idle timer switched off, on a virtual clock so that
 * minutes pass at once. The application's last event date and the delay set on the manager decide
 * whether a hold starts; while it lasts a reenable timer is pending, and once that has fired a
 * recurring check for input takes its place. Holders that retain and release work on the same
 * application flag through a reference count. The application has to be installed before a delay
 * is set, because the manager ignores a delay without it.
 */
#include "framework/Utilities/GVApplication.h"
#include "framework/Utilities/GVSleepManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Date.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

// On the same scale as last event dates and timer fire dates, so that either can be subtracted
// from it. It moves only when the virtual clock does.
double now()
{
    return pf::Date::now().timeIntervalSinceReferenceDate();
}

// The process runs a GVApplication on the virtual clock, from 1000 s after the reference date; each test gets a
// new manager.
class SleepManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a start at 0, a last event date of 0 would mean an event just now, and the "no
        // event yet" case would start a hold.
        pf::Clock::setVirtual(1000);
        // Must come before the installation: an application that is already installed makes the
        // next one be refused.
        pf::testing::resetSharedInstances();
        application = std::make_shared<GVApplication>();
        ASSERT_TRUE(pf::Application::installSharedApplication(application));
        manager = GVSleepManager::sharedInstance();
    }
    void TearDown() override
    {
        // The fixture lets go of its objects first, then drains what is queued on the main thread,
        // and returns to real time last so that the clean-up still runs on the virtual clock.
        manager.reset();
        application.reset();
        pf::testing::runMainUntilIdle();
        pf::testing::resetSharedInstances();
        pf::Clock::setReal();
    }
    // Sets the stamp directly, without a touch. At time 1000 an argument of 10 gives 990, and -30
    // gives 1030, an event in the future.
    void lastEventAgo(double seconds) { application->setLastEventDate(now() - seconds); }
    // Asks the application rather than the manager, to prove that the manager's state has reached
    // it.
    bool applicationIdleTimerDisabled() const { return pf::Application::sharedApplication()->isIdleTimerDisabled(); }

    std::shared_ptr<GVApplication> application;
    std::shared_ptr<GVSleepManager> manager;
};

// The hold lasts for the delay less the age of the last event: 60 - 10 leaves 50 s. At 60 - 60
// nothing is left and no hold begins. An event dated 30 s ahead does not stretch the hold to 90 s;
// it is capped at the full delay.
TEST_F(SleepManagerTest, TheDelayHoldsTheIdleTimerOffForWhatIsLeftOfItSinceTheLastEvent)
{
    struct Case {
        const char* name;
        double lastEventAgo; // negative: the clock has been set back behind the last event
        bool holds;
        double releasesAfter;
    } cases[] = {
        { "last event 10 s ago", 10, true, 50 },
        { "last event 70 s ago", 70, false, 0 },
        { "last event exactly 60 s ago", 60, false, 0 },
        { "no event yet", 1000, false, 0 }, // a last event date of 0 lies 1000 s back
        { "clock set back 30 s behind the last event", -30, true, 60 },
    };
    for (const auto& c : cases) {
        // Each case needs a new manager, since setting 60 again on the old one would restart
        // nothing. The application object is reused, but has to be installed again after the
        // reset.
        pf::testing::resetSharedInstances();
        ASSERT_TRUE(pf::Application::installSharedApplication(application));
        manager = GVSleepManager::sharedInstance();
        lastEventAgo(c.lastEventAgo);
        manager->setIdleTimerDelay(60);
        EXPECT_EQ(manager->idleTimerDelay(), 60) << c.name;
        EXPECT_EQ(manager->idleTimerDisabled(), c.holds) << c.name;
        EXPECT_EQ(applicationIdleTimerDisabled(), c.holds) << c.name;
        // For the delay the manager enters itself as a holder, next to any outside ones.
        EXPECT_EQ(manager->hasObjectRetainedIdleTimerDisabled(manager), c.holds) << c.name;
        ASSERT_EQ(manager->idleTimerReenableTimer() != nullptr, c.holds) << c.name;
        if (!c.holds)
            continue;
        EXPECT_NEAR(manager->idleTimerReenableTimer()->fireDate() - now(), c.releasesAfter, 1e-6) << c.name;
        // Stopping a hundredth of a second short and then taking the last step shows that the
        // release comes neither early nor late.
        pf::Clock::advance(c.releasesAfter - 0.01);
        EXPECT_TRUE(manager->idleTimerDisabled()) << c.name;
        pf::Clock::advance(0.01);
        EXPECT_FALSE(manager->idleTimerDisabled()) << c.name;
        EXPECT_FALSE(applicationIdleTimerDisabled()) << c.name;
        EXPECT_EQ(manager->idleTimerReenableTimer(), nullptr) << c.name;
        ASSERT_NE(manager->idleTimerInputCheck(), nullptr) << c.name << ": checking for input from now on";
        // The input check is still pending here, so it is cancelled before the next case replaces
        // the manager.
        manager->cancelIdleTimer();
    }
}

// Setting an unchanged delay must keep the running timer, or repeated calls would push the release
// further and further away.
TEST_F(SleepManagerTest, TheSameDelayAgainRestartsNothingAndANonPositiveOneStopsHolding)
{
    lastEventAgo(10);
    manager->setIdleTimerDelay(60);
    auto timer = manager->idleTimerReenableTimer();
    pf::Clock::advance(20);
    manager->setIdleTimerDelay(60);
    // The same timer object, not merely an equal one: of the 50 s it started with, 20 have passed
    // and 30 remain.
    EXPECT_EQ(manager->idleTimerReenableTimer(), timer);
    EXPECT_NEAR(timer->fireDate() - now(), 30, 1e-6);

    // A delay of 0 differs from a delay that has run out: the hold ends at once and no input check
    // follows it.
    manager->setIdleTimerDelay(0);
    EXPECT_EQ(manager->idleTimerReenableTimer(), nullptr);
    // The test's own reference keeps the timer alive, so it can be seen that it was invalidated
    // and not just dropped by the manager.
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(manager->idleTimerDisabled());
    EXPECT_EQ(manager->idleTimerInputCheck(), nullptr);
}

// Follows the manager from the end of a hold through idle looks to a new hold that a touch brings
// about.
TEST_F(SleepManagerTest, AfterTheDelayItLooksForInputEveryFifteenSeconds)
{
    lastEventAgo(10);
    manager->setIdleTimerDelay(60);
    // The hold had 60 - 10 = 50 s left. The first look comes a whole interval after its end, not
    // immediately.
    pf::Clock::advance(50);
    ASSERT_NE(manager->idleTimerInputCheck(), nullptr);
    EXPECT_NEAR(manager->idleTimerInputCheck()->fireDate() - now(), GVSleepManager::inputCheckInterval, 1e-6);

    // No input: still checking at each look.
    for (int look = 0; look < 3; ++look) {
        pf::Clock::advance(15);
        EXPECT_FALSE(manager->idleTimerDisabled()) << look;
        ASSERT_NE(manager->idleTimerInputCheck(), nullptr) << look;
        EXPECT_NEAR(manager->idleTimerInputCheck()->fireDate() - now(), 15, 1e-6) << look;
    }

    // A touch 5 s before the next look: the look holds the idle timer off again for the rest of the delay.
    ScopedMainScreen screen;
    auto window = pf::Window::create(pf::Rect(0, 0, 320, 480));
    window->addSubview(pf::View::create(pf::Rect(0, 0, 320, 480)));
    // The three steps add up to one interval: 10 s, the tap's own duration, and 5 s less that
    // duration bring the clock exactly to the look at 15 s.
    pf::Clock::advance(10);
    pf::testing::TouchDriver(window).tap({ 10, 10 });
    EXPECT_NEAR(application->lastEventDate(), now(), 1e-9) << "the application stamps what it dispatches";
    pf::Clock::advance(5 - pf::testing::TouchDriver::tapDuration);
    EXPECT_TRUE(manager->idleTimerDisabled());
    // Holding and checking exclude each other: the look that finds input ends the checking and
    // sets the reenable timer.
    EXPECT_EQ(manager->idleTimerInputCheck(), nullptr);
    ASSERT_NE(manager->idleTimerReenableTimer(), nullptr);
    EXPECT_NEAR(
        manager->idleTimerReenableTimer()->fireDate() - now(), 60 - (5 - pf::testing::TouchDriver::tapDuration), 1e-6)
        << "the delay less the time since the lift";
}

// The reference count is the number of different holders, while each holder also has its own tally
// of retains. Video retained twice counts as 1 and drops out only at its second release; with null
// held in between, the count goes 1, 1, 1, 2 and, after that release, back to 1.
TEST_F(SleepManagerTest, HoldersAreCountedPerOccurrenceAndTheNullObjectIsAHolderOfItsOwn)
{
    auto video = std::make_shared<pf::Object>();
    auto other = std::make_shared<pf::Object>();
    // The count and flag in a row are those expected after its step, so the rows depend on their
    // order.
    struct Step {
        const char* action; // "retain" / "release" of "video", "other" or "null"
        const char* holder;
        uint64_t refCount;
        bool disabled;
    } steps[] = {
        { "retain", "video", 1, true },
        { "retain", "video", 1, true },
        { "release", "video", 1, true },
        { "retain", "null", 2, true },
        { "release", "other", 2, true }, // never held: nothing changes
        { "release", "video", 1, true },
        { "retain", "other", 2, true },
        { "release", "null", 1, true },
        { "release", "null", 1, true },
        { "release", "other", 0, false },
    };
    for (const auto& step : steps) {
        std::string holder = step.holder;
        bool retain = std::string(step.action) == "retain";
        if (holder == "null")
            retain ? manager->retainIdleTimerDisabled() : manager->releaseIdleTimerDisabled();
        else {
            auto object = holder == "video" ? video : other;
            retain ? manager->retainIdleTimerDisabledForObject(object)
                   : manager->releaseIdleTimerDisabledForObject(object);
        }
        std::string label = std::string(step.action) + " " + holder;
        EXPECT_EQ(manager->idleTimerDisableRefCount(), step.refCount) << label;
        EXPECT_EQ(manager->idleTimerDisabled(), step.disabled) << label;
        EXPECT_EQ(applicationIdleTimerDisabled(), step.disabled) << label;
    }
    manager->retainIdleTimerDisabled();
    // A null query finds the holder that the call without an argument created. Video has given
    // back both its retains and is no longer known.
    EXPECT_TRUE(manager->hasObjectRetainedIdleTimerDisabled(nullptr));
    EXPECT_FALSE(manager->hasObjectRetainedIdleTimerDisabled(video));
    manager->releaseIdleTimerDisabled();
}

// The delay is measured from the last event date that GVApplication keeps, so with another
// application class it is refused. Retaining and releasing need no event date and go on working.
TEST_F(SleepManagerTest, WithoutTheEventStampingApplicationTheDelayIsLoggedAndNotStored)
{
    // Removes the application that SetUp installed; the new manager then meets the default one.
    pf::testing::resetSharedInstances();
    manager = GVSleepManager::sharedInstance();
    pf::testing::LogCapture log;
    manager->setIdleTimerDelay(60);
    EXPECT_EQ(manager->idleTimerDelay(), 0);
    EXPECT_EQ(manager->idleTimerReenableTimer(), nullptr);
    EXPECT_TRUE(
        log.contains("-[GVSleepManager setIdleTimerDelay: requires GVApplication as app class.  Doing nothing now"));
    // Holders still work.
    manager->retainIdleTimerDisabled();
    EXPECT_TRUE(pf::Application::sharedApplication()->isIdleTimerDisabled());
    manager->releaseIdleTimerDisabled();
}

// A refused installation, whether of a second application or of null, leaves the first one in
// place.
TEST_F(SleepManagerTest, OnlyOneApplicationObjectCanBeInstalled)
{
    EXPECT_FALSE(pf::Application::installSharedApplication(std::make_shared<GVApplication>()));
    EXPECT_EQ(pf::Application::sharedApplication(), application);
    EXPECT_FALSE(pf::Application::installSharedApplication(nullptr));
    EXPECT_EQ(GVSleepManager::sharedInstance(), manager) << "one manager";
}

} // namespace
