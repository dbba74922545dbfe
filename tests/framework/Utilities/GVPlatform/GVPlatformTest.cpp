/*
 * Checks the predicates for release, device class, orientation and hardware against a device whose
 * facts the tests set themselves. Many answers are computed once and then cached, so a test
 * changes the device, drops the caches and only then asks. Where a test leaves out that middle
 * step, it does so to show either that an answer stays as it was or that it is read afresh on
 * every call. The fixture resets device and caches before and after each of its tests.
 */
#include "framework/Utilities/GVPlatform.h"

#include "platform/device/Device.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using pf::Device;

namespace {

// Ties a release level to its three predicates, so that a single loop can check them all. The
// function pointers in a row must belong to the level in that row.
struct ReleaseRow {
    const char* name;
    int32_t level;
    bool (*orEarlier)();
    bool (*exactly)();
    bool (*orLater)();
};

// A release added to the header needs a row here to be covered by the comparison test.
const ReleaseRow releases[] = {
    { "0302", GVReleaseLevel0302, isRel0302OrEarlier, isRel0302, isRel0302OrLater },
    { "0400", GVReleaseLevel0400, isRel0400OrEarlier, isRel0400, isRel0400OrLater },
    { "0401", GVReleaseLevel0401, isRel0401OrEarlier, isRel0401, isRel0401OrLater },
    { "0402", GVReleaseLevel0402, isRel0402OrEarlier, isRel0402, isRel0402OrLater },
    { "0403", GVReleaseLevel0403, isRel0403OrEarlier, isRel0403, isRel0403OrLater },
    { "0500", GVReleaseLevel0500, isRel0500OrEarlier, isRel0500, isRel0500OrLater },
    { "0501", GVReleaseLevel0501, isRel0501OrEarlier, isRel0501, isRel0501OrLater },
    { "0600", GVReleaseLevel0600, isRel0600OrEarlier, isRel0600, isRel0600OrLater },
    { "0610", GVReleaseLevel0610, isRel0610OrEarlier, isRel0610, isRel0610OrLater },
    { "0700", GVReleaseLevel0700, isRel0700OrEarlier, isRel0700, isRel0700OrLater },
    { "0701", GVReleaseLevel0701, isRel0701OrEarlier, isRel0701, isRel0701OrLater },
    { "0800", GVReleaseLevel0800, isRel0800OrEarlier, isRel0800, isRel0800OrLater },
    { "0801", GVReleaseLevel0801, isRel0801OrEarlier, isRel0801, isRel0801OrLater },
    { "0802", GVReleaseLevel0802, isRel0802OrEarlier, isRel0802, isRel0802OrLater },
    { "0803", GVReleaseLevel0803, isRel0803OrEarlier, isRel0803, isRel0803OrLater },
    { "0804", GVReleaseLevel0804, isRel0804OrEarlier, isRel0804, isRel0804OrLater },
    { "0900", GVReleaseLevel0900, isRel0900OrEarlier, isRel0900, isRel0900OrLater },
    { "0901", GVReleaseLevel0901, isRel0901OrEarlier, isRel0901, isRel0901OrLater },
    { "0902", GVReleaseLevel0902, isRel0902OrEarlier, isRel0902, isRel0902OrLater },
    { "0903", GVReleaseLevel0903, isRel0903OrEarlier, isRel0903, isRel0903OrLater },
    { "1000", GVReleaseLevel1000, isRel1000OrEarlier, isRel1000, isRel1000OrLater },
};

class GVPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Both parts are needed: resetting only the device would leave answers cached from the
    // previous test, and dropping only the caches would recompute them from the old device.
    static void reset()
    {
        Device::current().reset();
        GVResetPlatformCaches();
    }
    // Drops the caches after setting the version, so the next predicate works out its answer from
    // the new one.
    static void useVersion(const char* version)
    {
        Device::current().setSystemVersion(version);
        GVResetPlatformCaches();
    }
};

} // namespace

TEST(GVReleaseLevel, MapsVersionsByTheReleaseTable)
{
    struct Case {
        const char* version;
        int32_t level;
    };
    // A patch number does not change the level: 4.3.5 gives 40300. "4" sorts before "4.0" and so
    // still gets 30200. 6.2 already counts as 70000, and the versions from 10.1 up share 999999.
    // Parts are compared as numbers, since as text "10.0" would come before "3.2".
    const Case cases[] = {
        { "", 0 },
        { "2", 0 },
        { "3.1.3", 0 },
        { "3.2", 30200 },
        { "3.2.2", 30200 },
        { "4", 30200 },
        { "4.0", 40000 },
        { "4.3.5", 40300 },
        { "5.0.1", 50000 },
        { "5.1", 50100 },
        { "6.0", 60000 },
        { "6.1", 61000 },
        { "6.1.6", 61000 },
        { "6.2", 70000 },
        { "7.0", 70000 },
        { "7.0.3", 70000 },
        { "7.0.4", 70000 },
        { "7.1", 70100 },
        { "7.1.2", 70100 },
        { "8.0", 80000 },
        { "8.2", 80200 },
        { "8.4.1", 80400 },
        { "9.0", 90000 },
        { "9.3.5", 90300 },
        { "10.0", 100000 },
        { "10.0.2", 100000 },
        { "10.1", 999999 },
        { "10.3.3", 999999 },
        { "11.4", 999999 },
        { "100.0", 999999 },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(GVReleaseLevelForVersion(testCase.version), testCase.level) << testCase.version;
}

TEST_F(GVPlatformTest, EveryReleasePredicateComparesTheProcessLevel)
{
    // The versions lie below the first release, on releases, between them and above the last, so
    // each kind of comparison is seen both true and false.
    for (const char* version : { "3.1.3", "3.2", "6.1.6", "6.2", "7.0.3", "8.0", "9.3", "10.0.2", "10.1", "11.4" }) {
        SCOPED_TRACE(version);
        useVersion(version);
        int32_t level = computePlatformReleaseLevel();
        EXPECT_EQ(level, GVReleaseLevelForVersion(version));
        for (const auto& row : releases) {
            SCOPED_TRACE(row.name);
            // For version 6.2 the level is 70000, equal to that of the 0700 row, so all three
            // predicates of that row hold. For any other row exactly one of orEarlier and orLater
            // holds.
            EXPECT_EQ(row.orEarlier(), level <= row.level);
            EXPECT_EQ(row.exactly(), level == row.level);
            EXPECT_EQ(row.orLater(), level >= row.level);
        }
    }
    useVersion("6.2");
    EXPECT_TRUE(isRel0700());
    useVersion("11.4");
    // 11.4 has level 999999, which is past the last release but not equal to it, so only the
    // open-ended predicate holds.
    EXPECT_FALSE(isRel1000());
    EXPECT_TRUE(isRel1000OrLater());
}

TEST_F(GVPlatformTest, TheLevelIsComputedOnceAndAgreedByRacingThreads)
{
    // The caches were dropped in SetUp, so the eight threads below compete to compute the level
    // for the first time.
    Device::current().setSystemVersion("9.1");
    std::vector<int32_t> seen(8);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&seen, index] { seen[index] = computePlatformReleaseLevel(); });
    for (auto& thread : threads)
        thread.join();
    for (int32_t level : seen)
        EXPECT_EQ(level, 90100);
    // The caches are deliberately kept here: a fresh computation would give 40000, but the level
    // has to stay at 90100.
    Device::current().setSystemVersion("4.0");
    EXPECT_EQ(computePlatformReleaseLevel(), 90100);
    EXPECT_TRUE(isRel0901());
}

TEST_F(GVPlatformTest, IdiomPredicatesAreReadOnce)
{
    Device::current().setIdiom(pf::UserInterfaceIdiom::TV);
    EXPECT_TRUE(isTV());
    EXPECT_FALSE(isPad());
    EXPECT_TRUE(isPhone()); // a television counts as a phone
    Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    EXPECT_TRUE(isTV()); // cached
    EXPECT_FALSE(isPad());

    GVResetPlatformCaches();
    EXPECT_TRUE(isPad());
    EXPECT_FALSE(isPhone());
    // The short predicate is not simply the opposite of the tall one: on a pad both are false.
    EXPECT_FALSE(isTallPhone());
    EXPECT_FALSE(isShortPhone());
}

TEST_F(GVPlatformTest, TallPhoneUsesBoundsBeforeRel0800AndNativeBoundsFromIt)
{
    struct Case {
        const char* version;
        double boundsHeight;
        double nativeHeight;
        double nativeScale;
        bool tall;
    };
    // The limit is 568 points. Before 8.0 the bounds height is compared directly, so the 7.1 row
    // with 567.5 is not tall although its native height would be. From 8.0 on the native height is
    // divided by its scale: 1136 / 2 = 568 is tall, 1134 / 2 = 567 is not.
    const Case cases[] = {
        { "7.1", 568, 0, 0, true },
        { "7.1", 567.5, 1136, 2, false },
        { "7.1", 480, 0, 0, false },
        { "8.0", 320, 1136, 2, true }, // landscape: the bounds are short, the fixed portrait space is not
        { "8.0", 568, 1134, 2, false },
        { "9.0", 667, 1334, 2, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(
            testing::Message() << testCase.version << " " << testCase.boundsHeight << " " << testCase.nativeHeight);
        pf::ScreenFacts screen;
        screen.boundsHeight = testCase.boundsHeight;
        screen.nativeBoundsHeight = testCase.nativeHeight;
        screen.nativeScale = testCase.nativeScale;
        Device::current().setMainScreen(screen);
        // This also drops the caches, so the screen set just above is the one that gets measured.
        useVersion(testCase.version);
        EXPECT_EQ(isTallPhone(), testCase.tall);
        EXPECT_EQ(isShortPhone(), !testCase.tall);
    }
}

// No cache is dropped anywhere in this test, so each changed answer proves that the device was
// asked again.
TEST_F(GVPlatformTest, OrientationAndScreenAreAskedOnEveryCall)
{
    using pf::InterfaceOrientation;
    Device::current().setStatusBarOrientation(InterfaceOrientation::PortraitUpsideDown);
    EXPECT_TRUE(isPortrait());
    EXPECT_FALSE(isLandscape());
    Device::current().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_FALSE(isPortrait());
    EXPECT_TRUE(isLandscape());
    // An unknown orientation is neither portrait nor landscape, so neither predicate can stand for
    // the negation of the other.
    Device::current().setStatusBarOrientation(InterfaceOrientation::Unknown);
    EXPECT_FALSE(isPortrait());
    EXPECT_FALSE(isLandscape());

    pf::ScreenFacts screen;
    screen.scale = 1;
    Device::current().setMainScreen(screen);
    EXPECT_FALSE(isRetina());
    screen.scale = 3;
    Device::current().setMainScreen(screen);
    EXPECT_TRUE(isRetina());
    // The scale is still 3 here, but a screen that reports no scale does not count as retina.
    screen.hasScale = false;
    Device::current().setMainScreen(screen);
    EXPECT_FALSE(isRetina());

    Device::current().setCpuSubtype(6);
    EXPECT_TRUE(isARMv6());
    Device::current().setCpuSubtype(9);
    EXPECT_FALSE(isARMv6());
}

// The answer depends on earlier calls as well as on the current orientations, so the order of the
// steps matters. The status bar is portrait from the start, and the first two answers are still
// false because the device decides until the first agreement.
TEST_F(GVPlatformTest, TruePortraitFollowsTheDeviceUntilBothAgreeThenTheStatusBar)
{
    using pf::DeviceOrientation;
    using pf::InterfaceOrientation;
    Device& device = Device::current();
    device.setStatusBarOrientation(InterfaceOrientation::Portrait);
    device.setOrientation(DeviceOrientation::FaceUp);
    EXPECT_FALSE(isTruePortrait()); // face up is not portrait, and the two have not agreed yet
    device.setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_FALSE(isTruePortrait());
    device.setOrientation(DeviceOrientation::Portrait);
    EXPECT_TRUE(isTruePortrait()); // they agree: from now on the status bar decides
    device.setOrientation(DeviceOrientation::FaceUp);
    EXPECT_TRUE(isTruePortrait());
    // The two now disagree the other way round: the device alone would say portrait, so the false
    // answer comes from the status bar.
    device.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    device.setOrientation(DeviceOrientation::Portrait);
    EXPECT_FALSE(isTruePortrait());
}

TEST_F(GVPlatformTest, MachineNamePredicates)
{
    struct Case {
        const char* machine;
        int hardware; // 1...7 for isHw01...isHw07, 0 for none
        bool touch;
    };
    // The touch answer goes by the family name alone, so Pockel4,1 is touch without having a
    // hardware number. Numbers 6 and 7 run against the order of the model names, and the last row
    // shows that case matters.
    const Case cases[] = {
        { "Tabrel1,1", 1, false },
        { "Pockel3,1", 2, true },
        { "Pockel4,1", 0, true },
        { "Handra2,1", 3, false },
        { "Handra7,1", 4, false },
        { "Handra7,2", 5, false },
        { "Handra8,2", 6, false },
        { "Handra8,1", 7, false },
        { "x86_64", 0, false },
        { "handra7,1", 0, false },
    };
    // The position in this array plus one is the number used in the table, so the order must not
    // change.
    bool (*const hardware[])() = { isHw01, isHw02, isHw03, isHw04, isHw05, isHw06, isHw07 };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.machine);
        Device::current().setMachineName(testCase.machine);
        GVResetPlatformCaches();
        // All seven predicates are asked for every machine, which also catches one that answers
        // for a neighbouring model.
        for (int index = 0; index < 7; ++index)
            EXPECT_EQ(hardware[index](), testCase.hardware == index + 1) << "isHw0" << index + 1;
        EXPECT_EQ(isTouch(), testCase.touch);
    }
}

TEST_F(GVPlatformTest, ScreenWidthClasses)
{
    struct Case {
        double modeWidth;
        double scale;
        bool width04;
        bool width05;
    };
    // The classes go by width in points, the mode width divided by the scale: 1242 / 3 and 828 / 2
    // both give 414, and 1125 / 3 and 750 / 2 both give 375. The second row comes out a hair under
    // 414 and must still match, so the comparison needs a tolerance.
    const Case cases[] = {
        { 1242, 3, true, false },
        { 1241.9999999, 3, true, false },
        { 1125, 3, false, true },
        { 750, 2, false, true },
        { 640, 2, false, false },
        { 828, 2, true, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.modeWidth << "@" << testCase.scale);
        pf::ScreenFacts screen;
        screen.modeWidth = testCase.modeWidth;
        screen.scale = testCase.scale;
        Device::current().setMainScreen(screen);
        GVResetPlatformCaches();
        EXPECT_EQ(isHw04Width(), testCase.width04);
        EXPECT_EQ(isHw05Width(), testCase.width05);
    }
}

TEST_F(GVPlatformTest, ProcessorAndMemoryFigures)
{
    Device& device = Device::current();
    device.setProcessorCount(1);
    device.setPhysicalMemory(4ull << 30);
    // No answer from the device about multitasking is read as not supported.
    device.setMultitaskingSupported(std::nullopt);
    EXPECT_FALSE(isMulticore());
    EXPECT_EQ(physicalMemory(), 4294967296ull); // the whole figure: 4 GiB does not wrap to 0
    EXPECT_FALSE(isMultitaskingSupported());
    device.setProcessorCount(2);
    // All three facts change without the caches being dropped, so the checks below must still see
    // the first values.
    device.setPhysicalMemory(1);
    device.setMultitaskingSupported(true);
    EXPECT_FALSE(isMulticore()); // cached
    EXPECT_EQ(physicalMemory(), 4294967296ull);
    EXPECT_FALSE(isMultitaskingSupported());
    GVResetPlatformCaches();
    EXPECT_TRUE(isMulticore());
    EXPECT_TRUE(isMultitaskingSupported());
}

TEST_F(GVPlatformTest, GenerationAndProductTypePredicates)
{
    Device& device = Device::current();
    EXPECT_FALSE(isHw09()); // no answer and no chip identifier
    EXPECT_FALSE(IS_Hw08());

    struct Case {
        pf::Value answer;
        pf::Value chip;
        bool expected;
    };
    // An empty value means that the device gives no answer, and only then is the chip looked at.
    // Setting 0x5 touches only the low four bits and still matches the family, while adding 0x10
    // changes the bits above them and does not.
    const Case cases[] = {
        { pf::Value(true), pf::Value(), true },
        { pf::Value(false), pf::Value(GVHw09ChipFamily), false }, // the answer wins over the chip
        { pf::Value(), pf::Value(GVHw09ChipFamily | 0x5), true },
        { pf::Value(), pf::Value(GVHw09ChipFamily + 0x10), false },
    };
    for (const auto& testCase : cases) {
        // Both properties are written for every row, so an empty value also clears what the
        // previous row left behind.
        device.setDeviceProperty(GVHw09PropertyKey, testCase.answer);
        device.setDeviceProperty(GVChipIDPropertyKey, testCase.chip);
        GVResetPlatformCaches();
        EXPECT_EQ(isHw09(), testCase.expected);
    }
    // Every code in the list has to be recognised by itself, so the caches are dropped for each
    // one.
    for (int64_t code : GVHw08ProductTypes) {
        device.setDeviceProperty(GVProductTypePropertyKey, pf::Value(static_cast<long long>(code)));
        GVResetPlatformCaches();
        EXPECT_TRUE(IS_Hw08());
    }
    device.setDeviceProperty(GVProductTypePropertyKey, pf::Value(1));
    GVResetPlatformCaches();
    EXPECT_FALSE(IS_Hw08());
}
