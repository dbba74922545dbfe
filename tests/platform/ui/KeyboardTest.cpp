/*
 * Checks what a simulated keyboard posts as it shows, grows and hides, and how the frame value in
 * those notices is decoded. The fixture turns the clock virtual and adds one observer per notice
 * name, and each observer flattens what it receives into `notices` for the test to compare. Time
 * passes only when a test advances the clock or drains the main queue, so a delayed notice shows
 * up only after such a step. The frame decoding test needs none of this and runs without the
 * fixture.
 */
#include "platform/ui/Keyboard.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using pf::Rect;

// What one notice carried.
struct Notice {
    std::string name;
    Rect begin;
    Rect end;
    double duration;
    int64_t curve;
    // Clock reading at arrival, in the same unit as `duration`. The tests subtract their own start
    // time from it.
    double at;
    bool onMain;
};

class KeyboardTest : public ::testing::Test {
protected:
    // The clock turns virtual before anything is observed, so every time recorded later is one the
    // test chose.
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetSharedInstances();
        for (const pf::String& name : { pf::keyboardWillShowNotification(), pf::keyboardDidShowNotification(),
                 pf::keyboardWillHideNotification(), pf::keyboardDidHideNotification() }) {
            // The callback keeps a raw `this`, so each token is stored and the observer must be
            // removed before the fixture is destroyed.
            tokens.push_back(pf::NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr, [this](const pf::Notification& notice) {
                    const pf::Dictionary& info = notice.userInfo();
                    // An unreadable frame is recorded as an empty Rect, and -1 is the fallback
                    // duration. No test expects those, so a bad notice fails at the comparison
                    // instead of inside the callback.
                    notices.push_back({ notice.name().utf8(),
                        pf::keyboardFrameFrom(info[pf::keyboardFrameBeginUserInfoKey()]).value_or(Rect()),
                        pf::keyboardFrameFrom(info[pf::keyboardFrameEndUserInfoKey()]).value_or(Rect()),
                        info[pf::keyboardAnimationDurationUserInfoKey()].doubleValue(-1),
                        info[pf::keyboardAnimationCurveUserInfoKey()].int64Value(), pf::Clock::monotonic(),
                        pf::dispatch::Queue::isMainThread() });
                }));
        }
    }
    void TearDown() override
    {
        // Observers go first, so whatever the drain below still runs can no longer append to
        // `notices`.
        for (const auto& token : tokens)
            pf::NotificationCenter::defaultCenter()->removeObserver(token);
        pf::testing::runMainUntilIdle();
        pf::testing::resetSharedInstances();
        pf::Clock::setReal();
    }
    // The height matters: a hidden keyboard is expected with its top at 480, just below this
    // screen.
    ScopedMainScreen screen { pf::Size { 320, 480 } };
    std::vector<pf::NotificationCenter::Token> tokens;
    std::vector<Notice> notices;
};

TEST_F(KeyboardTest, ShowAndHideAnnounceTheFramesDurationAndCurve)
{
    double start = pf::Clock::monotonic();
    pf::testing::showKeyboard(Rect(0, 264, 320, 216), 0.25, 7);
    ASSERT_EQ(notices.size(), 1u) << "will-show at once";
    pf::Clock::advance(0.25);
    pf::testing::showKeyboard(Rect(0, 228, 320, 252), 0.1, 0); // a taller keyboard while up
    pf::Clock::advance(0.1);
    pf::testing::hideKeyboard();
    pf::Clock::advance(0.1);
    pf::testing::hideKeyboard(); // down already: nothing
    pf::Clock::advance(1);

    // Each show begins at the frame then on screen, so the second one starts from y 264. Hiding
    // takes no arguments and is expected to reuse the last show's duration and curve, 0.1 and 0.
    // The times add up as 0.25, then 0.25 + 0.1 = 0.35, then 0.45.
    const Notice expected[] = {
        { "KeyboardWillShowNotification", Rect(0, 480, 320, 216), Rect(0, 264, 320, 216), 0.25, 7, 0, true },
        { "KeyboardDidShowNotification", Rect(0, 480, 320, 216), Rect(0, 264, 320, 216), 0.25, 7, 0.25, true },
        { "KeyboardWillShowNotification", Rect(0, 264, 320, 216), Rect(0, 228, 320, 252), 0.1, 0, 0.25, true },
        { "KeyboardDidShowNotification", Rect(0, 264, 320, 216), Rect(0, 228, 320, 252), 0.1, 0, 0.35, true },
        { "KeyboardWillHideNotification", Rect(0, 228, 320, 252), Rect(0, 480, 320, 252), 0.1, 0, 0.35, true },
        { "KeyboardDidHideNotification", Rect(0, 228, 320, 252), Rect(0, 480, 320, 252), 0.1, 0, 0.45, true },
    };
    // This has to stop the test on a mismatch, because the loop uses the same index for both
    // arrays.
    ASSERT_EQ(notices.size(), std::size(expected));
    for (size_t i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notices[i].name, expected[i].name);
        EXPECT_EQ(notices[i].begin, expected[i].begin);
        EXPECT_EQ(notices[i].end, expected[i].end);
        EXPECT_DOUBLE_EQ(notices[i].duration, expected[i].duration);
        EXPECT_EQ(notices[i].curve, expected[i].curve);
        EXPECT_NEAR(notices[i].at - start, expected[i].at, 1e-9);
        EXPECT_TRUE(notices[i].onMain);
    }
}

TEST_F(KeyboardTest, AShowFromAnotherThreadIsPostedOnTheMainThread)
{
    // Joining first proves the call has returned, so the empty list below means the work was
    // queued and not still running.
    std::thread([] { pf::testing::showKeyboard(Rect(0, 264, 320, 216), 0, 0); }).join();
    EXPECT_TRUE(notices.empty()) << "waits for the main queue";
    // The duration is zero, so both notices arrive without advancing the clock.
    pf::testing::runMainUntilIdle();
    pf::testing::settleVirtualClock();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].name, "KeyboardWillShowNotification");
    EXPECT_EQ(notices[1].name, "KeyboardDidShowNotification");
    EXPECT_TRUE(notices[0].onMain && notices[1].onMain);
}

TEST(KeyboardFrame, MalformedFramesReadAsNone)
{
    EXPECT_EQ(pf::keyboardFrameFrom(pf::keyboardFrameValue(Rect(1, 2, 3, 4))), Rect(1, 2, 3, 4));
    pf::Dictionary missing;
    missing.set("x", 1.0);
    // Starts from a well-formed value and spoils one number, so the NaN is the only possible
    // ground for refusal.
    pf::Dictionary nan = pf::keyboardFrameValue(Rect(1, 2, 3, 4)).dictionaryValue();
    nan.set("width", std::nan(""));
    for (const pf::Value& value :
        { pf::Value(), pf::Value(pf::String("{{0, 0}, {1, 1}}")), pf::Value(missing), pf::Value(nan) })
        EXPECT_FALSE(pf::keyboardFrameFrom(value));
}

} // namespace
