/*
 * Checks a sound's life in the shared SystemSoundService: created from a file, played, completed
 * after a set duration, and disposed of. Each step leaves a line in the service's record, which
 * the tests compare. The service outlives a test, so it is reset on both sides, and virtual time
 * decides when a completion is due.
 */
#include "platform/av/SystemSound.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

class SystemSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        sounds.reset();
    }
    void TearDown() override
    {
        // Runs what is still queued on the main queue before the reset, so it does not spill over
        // into the next test.
        pf::testing::runMainUntilIdle();
        sounds.reset();
        pf::Clock::setReal();
    }
    pf::URL tink() const
    {
        return pf::URL::fileURL(VOXLET_SOURCE_DIR "/tests/support/resources/ToolkitSounds/Tink.aiff");
    }

    pf::SystemSoundService& sounds = pf::SystemSoundService::shared();
};

TEST_F(SystemSoundTest, APlayedSoundCallsItsCompletionOnTheMainQueueAfterItsDuration)
{
    auto id = sounds.createSystemSound(tink());
    // Zero is the answer for a sound that could not be made, so it is never a usable id.
    ASSERT_NE(id, 0u);
    std::vector<double> completedAt;
    sounds.addSystemSoundCompletion(id, [&](pf::SystemSoundID) { completedAt.push_back(pf::Clock::monotonic()); });
    // The clock stands at 0.4 and then at 0.6, yet the completion reads 0.5: it runs at the moment
    // it is due, not at the end of the advance.
    sounds.setPlayDuration(0.5);
    sounds.playSystemSound(id);
    pf::Clock::advance(0.4);
    EXPECT_TRUE(completedAt.empty());
    pf::Clock::advance(0.2);
    EXPECT_EQ(completedAt, (std::vector<double> { 0.5 }));
    EXPECT_TRUE(sounds.isSystemSound(id)) << "completing does not dispose";
    sounds.disposeSystemSound(id);
    EXPECT_EQ(
        sounds.record(), (std::vector<pf::String> { "create Tink.aiff 1", "play 1", "completion 1", "dispose 1" }));
}

TEST_F(SystemSoundTest, MissingFilesUnknownAndDisposedSoundsAreRecordedAndDoNothing)
{
    EXPECT_EQ(sounds.createSystemSound(pf::URL::fileURL("/nowhere/Tock.aiff")), 0u);
    // Has to be a file URL; a web address fails like a missing file. Failures use up no id, so the
    // next sound is still number 1.
    EXPECT_EQ(sounds.createSystemSound(pf::URL::fromString("https://example.com/Tink.aiff")), 0u);
    auto id = sounds.createSystemSound(tink());
    bool completed = false;
    sounds.addSystemSoundCompletion(id, [&](pf::SystemSoundID) { completed = true; });
    sounds.playSystemSound(id);
    sounds.disposeSystemSound(id); // before it has played
    // A disposed id is unknown from then on. Playing or disposing of it again is recorded as such
    // and changes nothing else.
    sounds.playSystemSound(id);
    sounds.disposeSystemSound(id);
    pf::Clock::advance(1);
    EXPECT_FALSE(completed) << "a sound disposed of while playing completes no more";
    EXPECT_EQ(sounds.record(),
        (std::vector<pf::String> { "create Tock.aiff failed", "create Tink.aiff failed", "create Tink.aiff 1", "play 1",
            "dispose 1", "play 1 unknown", "dispose 1 unknown" }));
}

TEST_F(SystemSoundTest, CallsFromSeveralThreadsGetTheirOwnSoundsAndAreAllRecorded)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized after. Each thread appends to its own inner
    // list, so the lists need no lock.
    std::vector<std::vector<pf::SystemSoundID>> made(4);
    for (auto& ids : made) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                auto id = sounds.createSystemSound(tink());
                sounds.playSystemSound(id);
                sounds.disposeSystemSound(id);
                ids.push_back(id);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    pf::Clock::advance(1);
    std::set<pf::SystemSoundID> distinct;
    for (const auto& ids : made)
        distinct.insert(ids.begin(), ids.end());
    // Four threads making 25 sounds each give 100 distinct ids, so an id is not reused after its
    // sound is disposed of.
    EXPECT_EQ(distinct.size(), 100u);
    EXPECT_EQ(distinct.count(0), 0u);
    // Three entries for each of the 100 sounds. No completion is among them, because each sound
    // was disposed of before the clock moved.
    EXPECT_EQ(sounds.record().size(), 300u);
    EXPECT_EQ(sounds.liveSoundCount(), 0u);
}

} // namespace
