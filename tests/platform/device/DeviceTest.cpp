/*
 * Checks that Device starts from the facts of the machine it runs on, that a scenario changes only
 * the entries it names, and that reset() brings the starting state back. Device::current() is a
 * single shared object, so the fixture resets it after each test.
 */
#include "platform/device/Device.h"

#include "platform/foundation/ProcessInfo.h"

#include <gtest/gtest.h>

using namespace pf;

class DeviceTest : public ::testing::Test {
protected:
    void TearDown() override { Device::current().reset(); }
};

TEST_F(DeviceTest, StartsFromTheMachineItRunsOn)
{
    Device& device = Device::current();
    EXPECT_EQ(device.physicalMemory(), ProcessInfo::processInfo().physicalMemory());
    EXPECT_GT(device.physicalMemory(), 0u);
    EXPECT_EQ(device.processorCount(), ProcessInfo::processInfo().processorCount());
    EXPECT_FALSE(device.machineName().isEmpty());
    EXPECT_FALSE(device.systemVersion().isEmpty());
    EXPECT_EQ(device.idiom(), UserInterfaceIdiom::Phone);
}

TEST_F(DeviceTest, AScenarioSetsWhatItNamesAndKeepsTheRest)
{
    Device& device = Device::current();
    String machine = device.machineName();
    // The idiom and both orientations are given as raw enum numbers: 1 reads back as Pad, 3 as
    // LandscapeLeft and 5 as FaceUp. Null makes multitasking unknown, which is not the same as
    // false. The misspelt last key must be passed over and leave the idiom alone.
    device.apply(Dictionary {
        { "systemVersion", Value("9.3.5") },
        { "idiom", Value(1) },
        { "physicalMemory", Value(static_cast<unsigned long long>(6ull << 30)) },
        { "processorCount", Value(6) },
        { "statusBarOrientation", Value(3) },
        { "orientation", Value(5) },
        { "multitasking", Value::null() },
        { "screen",
            Value(
                Dictionary { { "boundsHeight", Value(1024) }, { "scale", Value(1) }, { "hasScale", Value(false) } }) },
        { "properties", Value(Dictionary { { "ChipID", Value(0x8011) } }) },
        { "idiomTypo", Value(2) },
    });
    EXPECT_EQ(device.systemVersion(), String("9.3.5"));
    EXPECT_EQ(device.idiom(), UserInterfaceIdiom::Pad);
    EXPECT_EQ(device.physicalMemory(), 6ull << 30); // beyond 32 bits
    EXPECT_EQ(device.processorCount(), 6u);
    EXPECT_EQ(device.statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(device.orientation(), DeviceOrientation::FaceUp);
    EXPECT_FALSE(device.multitaskingSupported().has_value());
    EXPECT_EQ(device.mainScreen().boundsHeight, 1024);
    // The screen is merged field by field, so the width, which the scenario does not name, keeps
    // the value of a default ScreenFacts.
    EXPECT_EQ(device.mainScreen().boundsWidth, ScreenFacts().boundsWidth);
    EXPECT_FALSE(device.mainScreen().hasScale);
    EXPECT_EQ(device.deviceProperty("ChipID").int64Value(), 0x8011);
    EXPECT_TRUE(device.deviceProperty("Missing").isNone());
    EXPECT_EQ(device.machineName(), machine);

    // Properties added by a scenario must go as well, not just the built-in fields.
    device.reset();
    EXPECT_EQ(device.idiom(), UserInterfaceIdiom::Phone);
    EXPECT_TRUE(device.deviceProperty("ChipID").isNone());
}
