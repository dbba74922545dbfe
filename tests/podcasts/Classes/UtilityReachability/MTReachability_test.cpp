/*
 * Drives the shared MTReachability through scripted radio, telephony, cellular and network states,
 * and checks its flags, the reason for having no connection, its notifications, observers and log
 * output. Changes of the device reach the instance through work on the main queue, so a test
 * changes the device, drains that queue and then reads. The instance and the device state are
 * process-wide, so the fixture resets the device around each test and drops the instance
 * afterwards.
 */
#include "platform/device/CellularDataSettings.h"
#include "platform/device/RadioPreferences.h"
#include "platform/device/TelephonyService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/log/LogCapture.h"
#include "platform/net/NetworkConditions.h"
#include "platform/net/ReachabilityFlags.h"
#include "platform/notifications/NotificationCenter.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/Classes/Utility/MTReachability.h"

#include <gtest/gtest.h>
#include <thread>

using namespace pf::net;

namespace {

// Both the main bundle and the cellular policies use this identifier. If they differed, the
// application would have no policy, which counts as cellular data not allowed.
constexpr const char* hostBundleIdentifier = "com.example.podcasts";
// Wi-Fi is plain reachability without the WWAN bit; cellular has both bits, and offline has
// neither.
constexpr uint32_t wifi = ReachabilityFlagReachable;
constexpr uint32_t cellular = ReachabilityFlagReachable | ReachabilityFlagIsWWAN;
constexpr uint32_t offline = 0;

// Keeps every (from, to) pair in order, including pairs without a change, so tests can count
// evaluations as well as transitions.
class RecordingObserver : public MTReachabilityObserver {
public:
    void reachabilityChangedFrom(bool from, bool to) override { changes.emplace_back(from, to); }
    std::vector<std::pair<bool, bool>> changes;
};

class MTReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MTInitializeLogCategories();
        pf::Clock::setVirtual();
        // Has to come before a test first asks for the shared instance, which evaluates the
        // network as soon as it is made.
        resetDevice();
        pf::Bundle::setMainBundle(pf::Bundle::create("/nonexistent/Host.app",
            pf::Dictionary { { pf::Bundle::IdentifierKey, pf::Value(hostBundleIdentifier) } }));
        // The block captures the fixture, so the token is kept and the observer is removed in
        // TearDown, before the fixture is destroyed.
        m_airplaneToken = pf::NotificationCenter::defaultCenter()->addObserver(
            MTAirplaneModeChangedNotification, nullptr, nullptr, [this](const pf::Notification& notification) {
                m_airplanePosts.push_back(notification.userInfo()[kMTAirplaneModeEnabledKey].boolValue());
            });
    }
    void TearDown() override
    {
        // Queued work runs first, while the instance, the observer and the scripted device are
        // still in place. The instance is dropped before the device is reset, so that the reset is
        // not taken for a change of the network.
        pf::testing::runMainUntilIdle();
        pf::NotificationCenter::defaultCenter()->removeObserver(m_airplaneToken);
        pf::testing::resetSharedInstances();
        resetDevice();
        pf::Bundle::setMainBundle(nullptr);
        pf::Clock::setReal();
    }
    static void resetDevice()
    {
        NetworkConditions::shared().reset();
        pf::RadioPreferences::reset();
        pf::TelephonyService::shared().reset();
        pf::CellularDataSettings::shared().reset();
    }
    // Sets the policy of the host application only. The device-wide cellular switch is separate,
    // and both must be on for cellular to count as reachable.
    static void allowCellularData(bool allowed)
    {
        pf::TelephonyService::shared().setCellularUsagePolicy(
            hostBundleIdentifier, pf::CellularUsagePolicy { allowed });
    }
    // The instance with its queued start-up updates done.
    static std::shared_ptr<MTReachability> started()
    {
        // Network flags that should count as the starting state must be set before this call.
        // Tests that look at the state before the queued updates ask for the shared instance
        // directly.
        auto reachability = MTReachability::sharedInstance();
        pf::testing::runMainUntilIdle();
        return reachability;
    }

    pf::NotificationCenter::Token m_airplaneToken;
    // One entry for each post, holding the new state, so that both missing and repeated posts show
    // up.
    std::vector<bool> m_airplanePosts;
};

} // namespace

TEST_F(MTReachabilityTest, ScriptedNetworkStatesGiveTheFlagAndTheReason)
{
    // The first five settings are inputs, the rest expected results. Reason 0 means none, 1
    // airplane mode, 2 that cellular data is barred, and 3 no connection for another cause.
    struct Case {
        const char* name;
        uint32_t flags;
        bool airplane;
        std::optional<bool> dataAllowed; // nothing: no policy for the application
        bool cellularSwitchedOn;
        bool cellularSupported;
        bool telephonyAvailable;
        bool reachable;
        int64_t status;
        uint64_t reason;
        const char* text; // the text key (no translation in the test bundle); null for none
    };
    // Cellular is reachable only with an allowing policy, the switch on and telephony available;
    // otherwise the status stays ReachableViaWWAN while the flag is false, with reason 2. Wi-Fi
    // ignores all of these. Offline, a barred policy gives 2 only if the device supports cellular
    // data: the same policy without the hardware gives 3. A required connection turns the Wi-Fi
    // flags into NotReachable.
    const Case cases[] = {
        { "wifi", wifi, false, true, true, true, true, true, ReachableViaWiFi, 0, nullptr },
        { "wifi, no cellular at all", wifi, false, std::nullopt, false, false, true, true, ReachableViaWiFi, 0,
            nullptr },
        { "cellular, allowed", cellular, false, true, true, true, true, true, ReachableViaWWAN, 0, nullptr },
        { "cellular, not allowed for the app", cellular, false, false, true, true, true, false, ReachableViaWWAN, 2,
            "No Wi-Fi" },
        { "cellular, no policy", cellular, false, std::nullopt, true, true, true, false, ReachableViaWWAN, 2,
            "No Wi-Fi" },
        { "cellular, switched off", cellular, false, true, false, true, true, false, ReachableViaWWAN, 2, "No Wi-Fi" },
        { "cellular, no telephony service", cellular, false, true, true, true, false, false, ReachableViaWWAN, 2,
            "No Wi-Fi" },
        { "offline, airplane mode", offline, true, true, true, true, true, false, NotReachable, 1, "Airplane Mode" },
        { "offline, cellular allowed", offline, false, true, true, true, true, false, NotReachable, 3, "No Internet" },
        { "offline, cellular not allowed", offline, false, false, true, true, true, false, NotReachable, 2,
            "No Wi-Fi" },
        { "offline, no cellular hardware", offline, false, false, true, false, true, false, NotReachable, 3,
            "No Internet" },
        { "connection required", wifi | ReachabilityFlagConnectionRequired, false, true, true, true, true, false,
            NotReachable, 3, "No Internet" },
    };
    // All cases share one instance, so each must set every input again or it would inherit the
    // state of the case before.
    auto reachability = started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::RadioPreferences::setDeviceAirplaneMode(c.airplane);
        pf::TelephonyService::shared().setAvailable(c.telephonyAvailable);
        // An empty optional is passed on as no policy at all, which is a different input from a
        // policy that forbids data but gives the same result.
        pf::TelephonyService::shared().setCellularUsagePolicy(hostBundleIdentifier,
            c.dataAllowed ? std::optional(pf::CellularUsagePolicy { *c.dataAllowed }) : std::nullopt);
        pf::CellularDataSettings::shared().setCellularDataEnabled(c.cellularSwitchedOn);
        pf::CellularDataSettings::shared().setDeviceSupportsCellularData(c.cellularSupported);
        NetworkConditions::shared().setFlags("", c.flags);
        // Makes the instance read the settings again, as on a return to the foreground; the
        // results are complete only once the main queue is drained.
        reachability->_applicationWillForeground();
        pf::testing::runMainUntilIdle();

        EXPECT_EQ(reachability->isReachable(), c.reachable);
        EXPECT_EQ(reachability->networkStatus(), c.status);
        // This follows the status and not the reachable flag: with cellular switched off it is
        // true although isReachable() is false.
        EXPECT_EQ(reachability->isReachableViaCellular(), c.status == ReachableViaWWAN);
        EXPECT_EQ(reachability->isAirplaneModeEnabled(), c.airplane);
        EXPECT_EQ(reachability->reasonForNoInternet(), c.reason);
        // A reachable case expects a null string, so an empty text would not do.
        EXPECT_EQ(reachability->reasonTextForNoInternet(), c.text ? pf::String(c.text) : pf::String());
    }
}

TEST_F(MTReachabilityTest, StartsFromTheNetworkAndFollowsItsChanges)
{
    // Set before the instance exists, so that the very first evaluation sees a cellular network.
    NetworkConditions::shared().setFlags("", cellular);
    allowCellularData(true);
    // The started() helper would drain the main queue and hide the intermediate state checked
    // below.
    auto reachability = MTReachability::sharedInstance();
    EXPECT_EQ(reachability, MTReachability::sharedInstance());
    // The first evaluation runs before the cellular setting has been read.
    EXPECT_EQ(reachability->networkStatus(), ReachableViaWWAN);
    EXPECT_FALSE(reachability->isReachable());
    // Runs the queued read of the cellular setting. The flag turns true although the network flags
    // stay the same, so that read also leads to a new evaluation.
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(reachability->isGlobalCellularEnabled());
    EXPECT_TRUE(reachability->isReachable());

    // A change of the network reaches it through the reachability notification alone.
    NetworkConditions::shared().setFlags("", offline);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(reachability->isReachable());
    EXPECT_EQ(reachability->networkStatus(), NotReachable);
    NetworkConditions::shared().setFlags("", wifi);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(reachability->isReachable());
}

TEST_F(MTReachabilityTest, AirplaneModeChangesArePostedOnceEach)
{
    auto reachability = started();
    // Starting with airplane mode off is no change, so start-up posts nothing.
    EXPECT_TRUE(m_airplanePosts.empty());

    // No method of the instance is called here: it has to hear of the change from the radio
    // preferences by itself.
    pf::RadioPreferences::setDeviceAirplaneMode(true);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(reachability->isAirplaneModeEnabled());
    EXPECT_EQ(m_airplanePosts, std::vector<bool> { true });

    // Refreshes that read the same state post nothing.
    reachability->_updateAirplaneMode();
    // The direct update, the change handler and the return to the foreground all compare with the
    // last known state before they post.
    reachability->airplaneModeChanged();
    reachability->_applicationWillForeground();
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(m_airplanePosts, std::vector<bool> { true });

    pf::RadioPreferences::setDeviceAirplaneMode(false);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(m_airplanePosts, (std::vector<bool> { true, false }));
}

TEST_F(MTReachabilityTest, ObserversHearEveryEvaluationUntilReleasedOrRemoved)
{
    NetworkConditions::shared().setFlags("", wifi);
    auto reachability = started();
    auto kept = std::make_shared<RecordingObserver>();
    auto removed = std::make_shared<RecordingObserver>();
    auto released = std::make_shared<RecordingObserver>();
    reachability->addObserver(kept);
    // Added twice on purpose: the single entry expected below shows that a second registration is
    // ignored.
    reachability->addObserver(kept);
    reachability->addObserver(removed);
    reachability->addObserver(released);

    NetworkConditions::shared().setFlags("", offline);
    pf::testing::runMainUntilIdle();
    // Going from Wi-Fi to offline is one evaluation, from reachable to not reachable.
    std::vector<std::pair<bool, bool>> expected { { true, false } };
    EXPECT_EQ(kept->changes, expected);
    EXPECT_EQ(released->changes, expected);

    reachability->removeObserver(removed);
    // The weak pointer expires with the test's own reference, which shows that a registration does
    // not keep its observer alive. The next evaluation then has to pass over the dead entry.
    std::weak_ptr<RecordingObserver> releasedWeak = released;
    released.reset();
    EXPECT_TRUE(releasedWeak.expired());
    reachability->_updateReachability(); // nothing changed: told all the same
    expected.emplace_back(false, false);
    EXPECT_EQ(kept->changes, expected);
    // Still just the first change, as it was removed before the second evaluation.
    EXPECT_EQ(removed->changes.size(), 1u);
}

TEST_F(MTReachabilityTest, DialogIsOnlyLoggedAndNeverAcknowledged)
{
    NetworkConditions::shared().setFlags("", wifi);
    auto reachability = started();
    pf::testing::LogCapture capture;
    bool acknowledged = false;
    // With a connection there is nothing to tell: the call returns false and logs no dialog text.
    EXPECT_FALSE(reachability->showInternetUnreachableDialogWithAcknowledmentBlock([&] { acknowledged = true; }));
    EXPECT_FALSE(capture.contains("Unable to show Internet Unavailable dialog"));

    allowCellularData(false);
    NetworkConditions::shared().setFlags("", cellular);
    pf::testing::runMainUntilIdle();
    // The log text expected below belongs to this reason, so the test stops here if the set-up
    // gave another one.
    ASSERT_EQ(reachability->reasonForNoInternet(), MTReachabilityReasonCellularDisabled);
    // Drops what the change of network logged, so that the single entry counted below comes from
    // the dialog call.
    capture.clear();
    // The result is true although no dialog appears. Draining the main queue before checking the
    // flag shows that the block was not queued for later either.
    EXPECT_TRUE(reachability->showInternetUnreachableDialogWithAcknowledmentBlock([&] { acknowledged = true; }));
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(acknowledged);
    // Entries are looked up by the log's own subsystem name, which is not the identifier of the
    // main bundle set by the fixture.
    auto entries = capture.entries("com.vornel.podcasts", "Network");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, pf::LogLevel::Error);
    EXPECT_EQ(entries[0].message,
        pf::String("Unable to show Internet Unavailable dialog. Title = [ALERT_TITLE_GLOBAL_CELLULAR_DISABLED], "
                   "Message = [ALERT_MESSAGE_GLOBAL_CELLULAR_DISABLED]"));

    // Airplane mode has a title but no message, and the missing message is logged as "(null)". The
    // variant without a block logs in the same way.
    pf::RadioPreferences::setDeviceAirplaneMode(true);
    NetworkConditions::shared().setFlags("", offline);
    pf::testing::runMainUntilIdle();
    capture.clear();
    EXPECT_TRUE(reachability->showInternetUnreachableDialog());
    EXPECT_TRUE(capture.contains("Title = [ALERT_TITLE_AIRPLANE_MODE], Message = [(null)]"));
}

TEST_F(MTReachabilityTest, UpdatesFromTwoThreadsKeepTheFlagsConsistent)
{
    NetworkConditions::shared().setFlags("", cellular);
    allowCellularData(true);
    auto reachability = started();
    auto observer = std::make_shared<RecordingObserver>();
    // Evaluations on both threads overlap with changes to the observer list, so a walk over that
    // list may meet an entry being added or removed.
    std::thread other([&] {
        for (int i = 0; i < 200; i++) {
            reachability->_updateGlobalCellular();
            reachability->_updateReachability();
            reachability->addObserver(observer);
            reachability->removeObserver(observer);
        }
    });
    for (int i = 0; i < 200; i++) {
        reachability->_updateAirplaneMode();
        reachability->_updateReachability();
        (void)reachability->reasonForNoInternet();
    }
    // The thread uses locals by reference, so it must end first. The scripted network never
    // changes in the loops, so whatever the interleaving, the final state must be reachable with
    // no reason.
    other.join();
    EXPECT_TRUE(reachability->isReachable());
    EXPECT_EQ(reachability->reasonForNoInternet(), MTReachabilityReasonNone);
}
