#include "platform/foundation/UserActivity.h"

#include <gtest/gtest.h>

using pf::Dictionary;
using pf::UserActivity;
using pf::Value;

TEST(UserActivityTest, PlainSetterStoresAndRemovesUnderTheKey)
{
    auto activity = UserActivity::create("b.playback.s", { { pf::UserActivityEligibleInBackgroundOption, true } });
    activity->setValueForKey("x", "k");
    EXPECT_EQ(activity->userInfo()["k"], Value("x"));
    activity->setValueForKey(Value(), "k");
    EXPECT_FALSE(activity->userInfo().contains("k"));
    EXPECT_FALSE(activity->needsSave());
    EXPECT_TRUE(activity->options()[pf::UserActivityEligibleInBackgroundOption].boolValue());
}

TEST(UserActivityTest, AnInstalledSetterReplacesTheSetterOfEveryActivity)
{
    UserActivity::setValueSetterOverride([](UserActivity& activity, const Value& value, const pf::String& key) {
        activity.addUserInfoEntries({ { key, value }, { "seen", true } });
    });
    auto first = UserActivity::create("a");
    auto second = UserActivity::create("b");
    first->setValueForKey(1, "one");
    second->setValueForKey(2, "two");
    UserActivity::setValueSetterOverride(nullptr);
    EXPECT_EQ(first->userInfo(), (Dictionary { { "one", 1 }, { "seen", true } }));
    EXPECT_EQ(second->userInfo(), (Dictionary { { "two", 2 }, { "seen", true } }));
}

TEST(UserActivityTest, RestoreChecksEveryFieldOfTheSavedForm)
{
    auto activity = UserActivity::create("b.playback.s");
    activity->setTitle("Show");
    activity->setUserInfo({ { "itemTitle", "Episode" } });
    pf::ErrorRef error;
    auto restored = UserActivity::restore(activity->savedRepresentation(), &error);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(error);
    EXPECT_EQ(restored->activityType(), "b.playback.s");
    EXPECT_EQ(restored->title(), "Show");
    EXPECT_EQ(restored->userInfo(), activity->userInfo());

    const Value refused[] = {
        Value("not a dictionary"),
        Dictionary {},
        Dictionary { { "activityType", "" } },
        Dictionary { { "activityType", 7 } },
        Dictionary { { "activityType", "t" }, { "title", 7 } },
        Dictionary { { "activityType", "t" }, { "userInfo", "x" } },
    };
    for (const auto& saved : refused) {
        pf::ErrorRef failure;
        EXPECT_FALSE(UserActivity::restore(saved, &failure)) << saved.description().utf8();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain(), UserActivity::errorDomain);
    }
}
