#include "platform/ui/Accessibility.h"

#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = pf::NotificationCenter::defaultCenter()->addObserver(
            pf::AccessibilityClosedCaptioningStatusDidChangeNotification, nullptr, nullptr,
            [this](const pf::Notification&) { ++posted; });
    }
    void TearDown() override
    {
        pf::NotificationCenter::defaultCenter()->removeObserver(token);
        pf::testing::resetSharedInstances();
    }
    pf::NotificationCenter::Token token;
    int posted { 0 };
};

TEST_F(AccessibilityTest, ClosedCaptioningStartsOffAndEachChangeIsPostedOnce)
{
    EXPECT_FALSE(pf::isClosedCaptioningEnabled());
    struct Step {
        bool set;
        int postedAfter;
    };
    for (const Step& step : { Step { true, 1 }, Step { true, 1 }, Step { false, 2 }, Step { false, 2 } }) {
        pf::testing::setClosedCaptioningEnabled(step.set);
        EXPECT_EQ(pf::isClosedCaptioningEnabled(), step.set);
        EXPECT_EQ(posted, step.postedAfter) << "after setting " << step.set;
    }
}

TEST_F(AccessibilityTest, AResetTurnsTheSettingOffAgain)
{
    pf::testing::setClosedCaptioningEnabled(true);
    pf::testing::resetSharedInstances();
    EXPECT_FALSE(pf::isClosedCaptioningEnabled());
}

} // namespace
