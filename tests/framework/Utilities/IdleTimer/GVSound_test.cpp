/*
 * Checks that short interface sounds are found in the toolkit bundle, played through the system
 * sound service and disposed of afterwards. The service keeps a record of its calls, which the
 * tests compare as text, and the virtual clock brings the end of a sound without waiting for it.
 */
#include "framework/Utilities/GVSound.h"
#include "platform/av/SystemSound.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/ToolkitBundle.h"

#include <gtest/gtest.h>

namespace {

// The toolkit's sounds come from the fixture folder; every sound is heard on the virtual clock.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetSharedInstances();
        pf::setToolkitBundle(pf::Bundle::bundleWithPath(VOXLET_SOURCE_DIR "/tests/support/resources/ToolkitSounds"));
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::testing::resetSharedInstances();
        pf::Clock::setReal();
    }
};

// Disposal hangs on the completion callback, so a sound must stay live while it plays and be gone
// after it; otherwise each click would leak one.
TEST_F(SoundTest, EachClickPlaysItsToolkitSoundAndDisposesOfItOncePlayed)
{
    struct Case {
        void (*play)();
        const char* file;
    } cases[] = {
        { GVSound::tink, "Tink.aiff" },
        { GVSound::tock, "Tock.aiff" },
        { GVSound::click, "Pockel Click.aiff" },
    };
    for (const auto& c : cases) {
        // Clears the record and restarts the numbering, which is why every case expects sound 1.
        pf::SystemSoundService::shared().reset();
        c.play();
        EXPECT_EQ(pf::SystemSoundService::shared().record(),
            (std::vector<pf::String> { pf::String("create ") + c.file + " 1", "play 1" }));
        EXPECT_EQ(pf::SystemSoundService::shared().liveSoundCount(), 1u);
        pf::Clock::advance(pf::SystemSoundService::defaultPlayDuration);
        EXPECT_EQ(pf::SystemSoundService::shared().record(),
            (std::vector<pf::String> { pf::String("create ") + c.file + " 1", "play 1", "completion 1", "dispose 1" }))
            << c.file;
        EXPECT_EQ(pf::SystemSoundService::shared().liveSoundCount(), 0u);
    }
}

// Types on both sides of the valid range, and a valid type whose file cannot be found, must fail
// before the service is asked to create anything.
TEST_F(SoundTest, AnUnknownTypeOrAMissingFileIsLoggedAndPlaysNothing)
{
    struct Case {
        int32_t type;
        bool toolkitHasSounds;
        const char* logged;
    } cases[] = {
        { 3, true, "GVSoundBeep: no sound of type 3" },
        { -1, true, "GVSoundBeep: no sound of type -1" },
        { 0, false, "GVSoundBeep: the toolkit has no sound Tink.aiff" },
    };
    for (const auto& c : cases) {
        pf::SystemSoundService::shared().reset();
        // The null bundle stays set for the rest of the loop, so this case has to be the last in
        // the table.
        if (!c.toolkitHasSounds)
            pf::setToolkitBundle(nullptr);
        pf::testing::LogCapture log;
        GVSoundBeep(c.type);
        pf::Clock::advance(1);
        EXPECT_TRUE(pf::SystemSoundService::shared().record().empty()) << c.type;
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
}

} // namespace
