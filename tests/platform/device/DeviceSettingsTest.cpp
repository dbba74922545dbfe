/*
 * Checks the process-wide device settings: airplane mode, restrictions, telephony policies and
 * cellular data. Tests feed dictionaries to apply() and read the result back through the getters,
 * along with counters of how often the settings were asked. This state outlives a single test, so
 * the fixture resets it afterwards. Delegate calls travel through the main queue, so a test has to
 * run that queue before it can expect them.
 */
#include "platform/device/CellularDataSettings.h"
#include "platform/device/RadioPreferences.h"
#include "platform/device/Restrictions.h"
#include "platform/device/StoreRestrictions.h"
#include "platform/device/TelephonyService.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// Records how many calls arrived and whether they all came on the main thread. A single call from
// elsewhere turns onMain false for good; with no calls it stays true, so it means something only
// next to the count.
class CountingDelegate : public RadioPreferencesDelegate {
public:
    void airplaneModeChanged() override
    {
        calls++;
        onMain = onMain && dispatch::Queue::isMainThread();
    }
    int calls { 0 };
    bool onMain { true };
};

class DeviceSettingsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Blocks still queued run before the resets, so a late delivery cannot slip into the next
        // test.
        pf::testing::runMainUntilIdle();
        RadioPreferences::reset();
        Restrictions::sharedConnection().reset();
        StoreRestrictions::shared().reset();
        TelephonyService::shared().reset();
        CellularDataSettings::shared().reset();
    }
};

} // namespace

TEST_F(DeviceSettingsTest, RadioPreferencesKeepTheirReadingUntilRefreshedAndTellDelegatesOfRealChanges)
{
    auto preferences = RadioPreferences::create();
    auto delegate = std::make_shared<CountingDelegate>();
    preferences->setDelegate(delegate);
    // This object is destroyed before the change while its delegate lives on, so a count of zero
    // further down shows that a destroyed object no longer passes changes on.
    auto released = RadioPreferences::create();
    auto releasedDelegate = std::make_shared<CountingDelegate>();
    released->setDelegate(releasedDelegate);
    released.reset();

    RadioPreferences::setDeviceAirplaneMode(true);
    // Repeats the state already set, which is no change, so a single delivery is expected once the
    // main queue has run.
    RadioPreferences::setDeviceAirplaneMode(true);
    EXPECT_EQ(delegate->calls, 0) << "delivered on the main queue";
    EXPECT_FALSE(preferences->airplaneMode());
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_TRUE(delegate->onMain);
    EXPECT_EQ(releasedDelegate->calls, 0);
    preferences->refresh();
    EXPECT_TRUE(preferences->airplaneMode());
    // Two objects had been created by now, so a count of 1 also shows that creating one is not
    // counted as a refresh.
    EXPECT_EQ(RadioPreferences::refreshCount(), 1u);
    EXPECT_TRUE(RadioPreferences::create()->airplaneMode()) << "a new object starts from the device's state";

    // A delegate released by its owner is not called.
    delegate.reset();
    // The observing object is still alive, but the test has let go of its delegate, so this change
    // is delivered with nobody left to tell. The device's state must change all the same.
    RadioPreferences::apply(Dictionary { { "airplaneMode", Value(false) } });
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(RadioPreferences::deviceAirplaneMode());
}

TEST_F(DeviceSettingsTest, RestrictionsAnswerTheSetValueAndCountQueries)
{
    Restrictions& restrictions = Restrictions::sharedConnection();
    const String setting = Restrictions::ExplicitContentAllowedSetting;
    EXPECT_EQ(restrictions.effectiveRestrictedBoolValueForSetting(setting), Restrictions::BoolValue::NotSet);
    restrictions.apply(Dictionary { { setting, Value(true) } });
    EXPECT_EQ(restrictions.effectiveRestrictedBoolValueForSetting(setting), Restrictions::BoolValue::ExplicitYes);
    restrictions.apply(Dictionary { { setting, Value(false) } });
    EXPECT_EQ(restrictions.effectiveRestrictedBoolValueForSetting(setting), Restrictions::BoolValue::ExplicitNo);
    // Null takes the setting back to NotSet, which differs from false: a stored false answers
    // ExplicitNo.
    restrictions.apply(Dictionary { { setting, Value::null() } });
    EXPECT_EQ(restrictions.effectiveRestrictedBoolValueForSetting(setting), Restrictions::BoolValue::NotSet);
    // One query was made in each of the four states above; the apply() calls in between do not
    // count.
    EXPECT_EQ(restrictions.queryCount(), 4u);

    StoreRestrictions& store = StoreRestrictions::shared();
    // Changing restrictions is allowed until a scenario says otherwise. This query and the one
    // after apply() make up the count of 2.
    EXPECT_TRUE(store.activeAccountCanChangeRestrictions());
    store.apply(Dictionary { { "accountCanChangeRestrictions", Value(false) } });
    EXPECT_FALSE(store.activeAccountCanChangeRestrictions());
    EXPECT_EQ(store.queryCount(), 2u);
}

TEST_F(DeviceSettingsTest, TelephonyPoliciesAndCellularSettingsFollowTheScenario)
{
    TelephonyService& telephony = TelephonyService::shared();
    // Sets up two of three cases. The first policy carries a value, and the second exists but
    // leaves dataAllowed empty. An identifier not listed here gives no policy at all, so a caller
    // must check the policy before looking at its field.
    telephony.apply(Dictionary { { "policies",
        Value(Dictionary {
            { "com.example.allowed", Value(Dictionary { { "dataAllowed", Value(true) } }) },
            { "com.example.silent", Value(Dictionary {}) },
        }) } });
    auto connection = telephony.openConnection(dispatch::Queue::main());
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->replyQueue(), dispatch::Queue::main());
    EXPECT_EQ(connection->copyCellularUsagePolicy("com.example.allowed")->dataAllowed, true);
    EXPECT_EQ(connection->copyCellularUsagePolicy("com.example.silent")->dataAllowed, std::nullopt);
    EXPECT_FALSE(connection->copyCellularUsagePolicy("com.example.none"));
    // An unavailable service hands out no connection, and the failed attempt is not counted, so
    // the total stays at 1.
    telephony.apply(Dictionary { { "available", Value(false) } });
    EXPECT_FALSE(telephony.openConnection(dispatch::Queue::main()));
    EXPECT_EQ(telephony.connectionCount(), 1u);

    CellularDataSettings& cellular = CellularDataSettings::shared();
    // Before a scenario is applied, cellular data is enabled while the current network is Wi-Fi.
    EXPECT_TRUE(cellular.isCellularDataEnabled());
    EXPECT_EQ(cellular.networkType(), CellularDataSettings::NetworkTypeWiFi);
    // The network type is given as a raw number, and the test requires only that
    // isCellularNetworkType() accepts it, while Wi-Fi and none are turned down.
    cellular.apply(Dictionary { { "enabled", Value(false) }, { "supported", Value(false) }, { "networkType", Value(3) },
        { "streamingAllowed", Value(false) } });
    EXPECT_FALSE(cellular.isCellularDataEnabled());
    EXPECT_FALSE(cellular.deviceSupportsCellularData());
    EXPECT_FALSE(cellular.isMusicStreamingOverCellularAllowed());
    EXPECT_TRUE(CellularDataSettings::isCellularNetworkType(cellular.networkType()));
    EXPECT_FALSE(CellularDataSettings::isCellularNetworkType(CellularDataSettings::NetworkTypeWiFi));
    EXPECT_FALSE(CellularDataSettings::isCellularNetworkType(CellularDataSettings::NetworkTypeNone));
}
