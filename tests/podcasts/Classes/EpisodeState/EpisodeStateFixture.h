/*
 * Prepares a controlled device and application around the episode store, so that rules about
 * explicit content, reachability and displayed texts give repeatable answers. SetUp builds the
 * store, clears process-wide services, writes a small string table into a temporary bundle, and
 * then applies a permissive setting and a working network. Tests change one condition at a time
 * through setExplicitContentAllowed and setNetwork. TearDown undoes this, because the services and
 * the main bundle are shared by the whole process.
 */
#pragma once

#include "platform/device/CellularDataSettings.h"
#include "platform/device/RadioPreferences.h"
#include "platform/device/Restrictions.h"
#include "platform/device/TelephonyService.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/net/NetworkConditions.h"
#include "platform/net/ReachabilityFlags.h"
#include "platform/plist/PropertyList.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/Classes/Utility/MTReachability.h"
#include "podcasts/Classes/Utility/MTRestrictionsUtil.h"
#include "tests/podcasts/Classes/Database/EpisodePredicates/EpisodeStoreFixture.h"

#include <fstream>
#include <optional>

// Fixture episodes in a store, with the device's explicit-content setting, the network and a host bundle whose
// string table translates only the format keys (every other text shows its key).
class EpisodeStateFixture : public EpisodeStoreFixture {
protected:
    static constexpr const char* hostBundleIdentifier = "com.example.podcasts";
    static constexpr uint32_t wifi = pf::net::ReachabilityFlagReachable;
    // A cellular connection is a reachable one with the WWAN bit added, so both bits must be set.
    static constexpr uint32_t cellular = pf::net::ReachabilityFlagReachable | pf::net::ReachabilityFlagIsWWAN;
    static constexpr uint32_t offline = 0;

    // The defaults describe a working Wi-Fi connection with nothing forbidden. A test names just
    // the fields it wants to differ, and an empty initializer restores the normal state.
    struct Network {
        uint32_t flags { wifi };
        bool airplane { false };
        bool cellularDataAllowed { true }; // the application's cellular policy
        bool cellularSupported { true };
    };

    void SetUp() override
    {
        EpisodeStoreFixture::SetUp();
        MTInitializeLogCategories();
        // Must come before the settings at the end of SetUp, which it would otherwise wipe out.
        resetServices();
        std::string pattern = (std::filesystem::temp_directory_path() / "episode-state-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string, so the pattern must be writable and
        // holds the real folder name afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_bundleFolder = pattern;
        std::filesystem::create_directories(m_bundleFolder / "Resources");
        pf::Dictionary table {
            { "EPISODE_FEEDDELETED_BODY", pf::Value("No longer in the feed of %@.") },
            { "EPISODE_UNAVAILABLE_BODY", pf::Value("Not available from [%@].") },
            { "EPISODE_LAST_PLAYED_ON_DATE_FORMAT", pf::Value("Last played %@") },
            { "EPISODE_PLAYED_ON_DAY_FORMAT", pf::Value("Played %@") },
            { "EPISODE_PLAYED_ON_DATE_FORMAT", pf::Value("Played on %@") },
        };
        ASSERT_TRUE(pf::PropertyList::writeValueToFile(pf::Value(table),
            pf::String((m_bundleFolder / "Resources" / "Localizable.strings").string()),
            pf::PropertyList::Format::XML));
        // The bundle is created after its string table is on disk, so a lookup finds the formats
        // however early the table is read.
        pf::Bundle::setMainBundle(pf::Bundle::create(pf::String(m_bundleFolder.string()),
            pf::Dictionary { { pf::Bundle::IdentifierKey, pf::Value(hostBundleIdentifier) } }));
        setExplicitContentAllowed(true);
        setNetwork({});
    }

    void TearDown() override
    {
        // Work still queued on the main queue runs while the services and the bundle are in place,
        // before they are reset.
        pf::testing::runMainUntilIdle();
        resetServices();
        pf::Bundle::setMainBundle(nullptr);
        // With an error code, remove_all reports failure through it instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_bundleFolder, ignored);
        EpisodeStoreFixture::TearDown();
    }

    static void resetServices()
    {
        pf::testing::resetSharedInstances();
        pf::Restrictions::sharedConnection().reset();
        pf::net::NetworkConditions::shared().reset();
        pf::RadioPreferences::reset();
        pf::TelephonyService::shared().reset();
        pf::CellularDataSettings::shared().reset();
    }

    // The answer is cached per process; a reload takes the new setting in.
    static void setExplicitContentAllowed(bool allowed)
    {
        pf::Restrictions::sharedConnection().setEffectiveBoolValue(pf::Restrictions::ExplicitContentAllowedSetting,
            allowed ? pf::Restrictions::BoolValue::ExplicitYes : pf::Restrictions::BoolValue::ExplicitNo);
        MTRestrictionsUtil::reloadSettings();
    }

    // Scripts the device and has the library's reachability read it again.
    static void setNetwork(const Network& network)
    {
        pf::RadioPreferences::setDeviceAirplaneMode(network.airplane);
        // The policy is stored under the identifier that SetUp gives the main bundle, so the two
        // must stay equal.
        pf::TelephonyService::shared().setCellularUsagePolicy(
            hostBundleIdentifier, pf::CellularUsagePolicy { network.cellularDataAllowed });
        pf::CellularDataSettings::shared().setCellularDataEnabled(true);
        pf::CellularDataSettings::shared().setDeviceSupportsCellularData(network.cellularSupported);
        pf::net::NetworkConditions::shared().setFlags("", network.flags);
        // Comes after the scripted values are in place, since this call makes reachability read
        // them. Draining the main queue then lets any queued update finish before the test goes
        // on.
        MTReachability::sharedInstance()->_applicationWillForeground();
        pf::testing::runMainUntilIdle();
    }

    std::filesystem::path m_bundleFolder;
};
