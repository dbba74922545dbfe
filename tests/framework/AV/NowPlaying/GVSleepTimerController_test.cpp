/*
 * Checks the sheet that offers sleep timer choices, and what each choice does to the shared player
 * and to the delegate. The fixture runs on a virtual clock with two made-up assets, one with
 * chapters and one without. A test starts an episode, taps a choice by title on a newly built
 * sheet, lets the player's queues settle and then reads the player's mode, time and timer. The
 * modes seen here are 0 for off, 1 for a timed stop, 2 for the chapter's end and 3 for the
 * episode's end.
 */
#include "framework/AV/NowPlaying/GVSleepTimerController.h"
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "platform/fs/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/PlayerQueues.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

using pf::Array;
using pf::Clock;
using pf::Dictionary;
using testsupport::advancePlayerClock;
using testsupport::settlePlayerQueues;
using Titles = std::vector<std::string>;

constexpr const char* plainEpisode = "https://example.com/episode.mp3";
constexpr const char* chapteredEpisode = "https://example.com/chapters.m4a";

// Keeps the reported modes in order, so a test can tell a repeated report from a single one.
class RecordingSleepDelegate : public GVSleepTimerDelegate {
public:
    void sleepTimerViewController(GVSleepTimerController&, uint64_t stopMode) override { modes.push_back(stopMode); }
    std::vector<uint64_t> modes;
};

class GVSleepTimerControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock comes first, so that the player and its timers are created on it and
        // an hour's timer can be tested without waiting.
        Clock::setVirtual();
        pf::testing::resetSharedInstances();
        pf::testing::resetAnimations();
        Dictionary audio { { "mediaType", "soun" } };
        // One English chapter, "Intro", spans the full 3600 seconds. The plain episode below has
        // the same length and track, so chapters are the one thing that sets the two apart.
        Dictionary chaptered { { "url", chapteredEpisode }, { "duration", 3600 }, { "tracks", Array { audio } },
            { "chapterLocales", Array { "en" } },
            { "chapters",
                Dictionary { { "en",
                    Array { Array { Dictionary {
                        { "key", "title" }, { "value", "Intro" }, { "time", 0 }, { "duration", 3600 } } } } } } } };
        ASSERT_TRUE(pf::MediaService::shared().load(Dictionary { { "assets",
            Array { Dictionary { { "url", plainEpisode }, { "duration", 3600 }, { "tracks", Array { audio } } },
                chaptered } } }));
        player = GVAVPlayer::sharedPlayer();
        sleepTimer = GVSleepTimerController::initWithPlayer(player);
        delegate = std::make_shared<RecordingSleepDelegate>();
        sleepTimer->setDelegate(delegate);
        window = pf::Window::create(pf::Rect(0, 0, 320, 568));
        root = pf::ViewController::create();
        window->setRootViewController(root);
    }
    void TearDown() override
    {
        window.reset();
        // Queued player work is finished before the controller and the player are released.
        settlePlayerQueues();
        sleepTimer.reset();
        player.reset();
        pf::testing::resetSharedInstances();
        // Ten more virtual seconds let delayed work come due now, while the virtual clock and the
        // media service are still in place, and not during the next test.
        Clock::advance(10);
        settlePlayerQueues();
        pf::MediaService::shared().reset();
        pf::testing::resetAnimations();
        Clock::setReal();
    }

    std::shared_ptr<GVPlayerItem> play(const char* url)
    {
        auto item = GVPlayerItem::initWithUrl(pf::URL::fromString(url));
        player->setCurrentItem(item);
        // The player works through queues, so each step is settled before the next one relies on
        // it.
        settlePlayerQueues();
        player->play();
        settlePlayerQueues();
        item->loadChapters();
        // Loading ends asynchronously, also for an episode without chapters. A sheet built before
        // that could lack the chapter choice.
        pf::testing::runMainUntil([&] { return item->areChaptersLoaded(); }, 5);
        settlePlayerQueues();
        return item;
    }

    static Titles titles(const pf::AlertController& sheet)
    {
        Titles all;
        for (const auto& action : sheet.actions())
            all.push_back(action->title().utf8());
        return all;
    }
    // Returns the marked titles as a list, so that two marks or none at all fail a comparison as
    // clearly as a wrong one.
    static Titles checked(const pf::AlertController& sheet)
    {
        Titles marked;
        for (const auto& action : sheet.actions()) {
            if (action->isChecked())
                marked.push_back(action->title().utf8());
        }
        return marked;
    }

    // Builds a sheet, shows it and taps the choice, as the player screen and its user would.
    void choose(const char* title)
    {
        // A new sheet for each tap, as its marks reflect the player at the time it is built.
        auto sheet = sleepTimer->alertControllerForSleepTimer();
        root->presentViewController(sheet, false);
        // A failed ASSERT leaves this helper but not the test that called it, so the test's later
        // checks still run.
        ASSERT_TRUE(pf::testing::tapAlertAction(*sheet, title)) << title;
        settlePlayerQueues();
    }

    std::shared_ptr<GVAVPlayer> player;
    std::shared_ptr<GVSleepTimerController> sleepTimer;
    std::shared_ptr<RecordingSleepDelegate> delegate;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ViewController> root;
};

// The choices common to the sheets tested here, in the order shown; the chapter choice, where
// offered, and Cancel follow them.
const Titles timerTitles { "Off", "In 5 Minutes", "In 10 Minutes", "In 15 Minutes", "In 30 Minutes", "In 45 Minutes",
    "In One Hour", "When Current Episode Ends" };

TEST_F(GVSleepTimerControllerTest, TheChapterChoiceComesOnlyWithTimeChaptersAndBeforeCancel)
{
    struct Case {
        const char* url; // none: no current item
        // The case without an item must come first, since the episode played by a later case stays
        // the player's current item.
        bool chapterChoice;
    } cases[] = { { nullptr, false }, { plainEpisode, false }, { chapteredEpisode, true } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url ? test.url : "no item");
        if (test.url)
            play(test.url);
        auto sheet = sleepTimer->alertControllerForSleepTimer();
        Titles expected = timerTitles;
        if (test.chapterChoice)
            expected.push_back("When Current Chapter Ends");
        expected.push_back("Cancel");
        EXPECT_EQ(titles(*sheet), expected);
        EXPECT_EQ(sheet->preferredStyle(), pf::AlertControllerStyle::ActionSheet);
        EXPECT_TRUE(sheet->title().isNull() && sheet->message().isNull());
        auto cancel = sheet->actions().back();
        EXPECT_EQ(cancel->style(), pf::AlertActionStyle::Cancel);
        // Having no handler is what makes Cancel leave the player and the delegate alone.
        EXPECT_FALSE(cancel->handler());
        EXPECT_EQ(sheet->actions().front()->style(), pf::AlertActionStyle::Default);
    }
}

TEST_F(GVSleepTimerControllerTest, OnlyTheChoiceWhoseModeAndTimeAreThePlayersIsChecked)
{
    // The episode with chapters is needed so that the sheet offers a choice for mode 2.
    play(chapteredEpisode);
    struct Case {
        uint64_t mode;
        double timerTime;
        Titles checked;
    } cases[] = {
        { 1, 900, { "In 15 Minutes" } }, { 1, 3600, { "In One Hour" } }, { 0, 0, { "Off" } },
        { 3, 0, { "When Current Episode Ends" } }, { 2, 0, { "When Current Chapter Ends" } },
        { 1, 1234, {} }, // a length the sheet does not offer
        { 0, 900, {} }, // a time left behind without a timer is not "Off"
    };
    for (const auto& test : cases) {
        // Folds the case into one number for the failure message: mode 1 with 900 seconds reads
        // 10900.
        SCOPED_TRACE(test.mode * 10000 + test.timerTime);
        player->setAutoStop(test.mode);
        player->setAutoStopTimerTime(test.timerTime);
        settlePlayerQueues();
        EXPECT_EQ(checked(*sleepTimer->alertControllerForSleepTimer()), test.checked);
    }
}

TEST_F(GVSleepTimerControllerTest, ARunningFifteenMinuteTimerChecksThatChoiceAlone)
{
    play(plainEpisode);
    choose("In 15 Minutes");
    ASSERT_TRUE(player->autoStopTimer());
    // Two seconds on, less than 900 remain, yet the choice is still marked: the mark goes by the
    // length that was set, not by the time left.
    advancePlayerClock(2);
    EXPECT_EQ(checked(*sleepTimer->alertControllerForSleepTimer()), (Titles { "In 15 Minutes" }));
}

TEST_F(GVSleepTimerControllerTest, ChoosingTheRunningLengthAgainRestartsTheTimer)
{
    play(plainEpisode);
    choose("In 30 Minutes");
    EXPECT_NEAR(player->autoStopTimeRemaining(), 1800, 1e-6);
    advancePlayerClock(60);
    EXPECT_NEAR(player->autoStopTimeRemaining(), 1740, 1e-6);
    // Mode and length are the same as before, so a shortcut for unchanged values would leave 1740
    // seconds running in place of a fresh 1800.
    choose("In 30 Minutes");
    EXPECT_EQ(player->autoStop(), 1u);
    EXPECT_NEAR(player->autoStopTimeRemaining(), 1800, 1e-6) << "started afresh";
    EXPECT_EQ(delegate->modes, (std::vector<uint64_t> { 1, 1 }));
}

TEST_F(GVSleepTimerControllerTest, ChoosingTheLengthAgainWhilePausedForgetsThePausedRemainder)
{
    play(plainEpisode);
    choose("In 30 Minutes");
    advancePlayerClock(60);
    player->pause();
    settlePlayerQueues();
    // Makes sure that the pause really stored a remainder; without one the test would prove
    // nothing.
    ASSERT_GT(player->autoStopTimerPausedTime(), 0);
    choose("In 30 Minutes");
    player->play();
    settlePlayerQueues();
    ASSERT_TRUE(player->autoStopTimer());
    // The timer is due two seconds before the full length is up, at 1800 - 2 = 1798. Resuming from
    // the stored remainder would give about 1738.
    EXPECT_NEAR(player->autoStopTimer()->fireDate() - Clock::now(), 1800 - 2, 1e-6) << "the full length, not the rest";
}

TEST_F(GVSleepTimerControllerTest, OffClearsTheTimerAndTellsTheDelegate)
{
    play(plainEpisode);
    choose("In 15 Minutes");
    choose("Off");
    EXPECT_EQ(player->autoStop(), 0u);
    EXPECT_EQ(player->autoStopTimerTime(), 0);
    EXPECT_FALSE(player->autoStopTimer());
    EXPECT_EQ(delegate->modes, (std::vector<uint64_t> { 1, 0 }));
}

TEST_F(GVSleepTimerControllerTest, TheEpisodeAndChapterChoicesSetTheirModesWithoutATimer)
{
    play(chapteredEpisode);
    // Starts from a running timer, so the checks below show that a choice without a timer also
    // clears the old time and timer.
    choose("In 45 Minutes");
    choose("When Current Chapter Ends");
    EXPECT_EQ(player->autoStop(), 2u);
    EXPECT_EQ(player->autoStopTimerTime(), 0);
    EXPECT_FALSE(player->autoStopTimer());
    choose("When Current Episode Ends");
    EXPECT_EQ(player->autoStop(), 3u);
    EXPECT_EQ(delegate->modes, (std::vector<uint64_t> { 1, 2, 3 }));
}

TEST_F(GVSleepTimerControllerTest, CancelChangesNothing)
{
    play(plainEpisode);
    choose("In 10 Minutes");
    choose("Cancel");
    EXPECT_EQ(player->autoStop(), 1u);
    EXPECT_EQ(player->autoStopTimerTime(), 600);
    EXPECT_EQ(delegate->modes, (std::vector<uint64_t> { 1 }));
}

TEST_F(GVSleepTimerControllerTest, TheSheetKeepsTheControllerAliveAndTheDelegateIsWeak)
{
    auto sheet = sleepTimer->alertControllerForSleepTimer();
    // A weak pointer shows whether the controller lives on without adding an owner of its own.
    std::weak_ptr<GVSleepTimerController> weakTimer = sleepTimer;
    sleepTimer.reset();
    ASSERT_FALSE(weakTimer.expired()) << "the handlers hold it";
    // Drops the test's reference to the delegate, which the controller doesn't keep alive. The tap
    // must still set the player's mode.
    delegate.reset();
    root->presentViewController(sheet, false);
    EXPECT_TRUE(pf::testing::tapAlertAction(*sheet, "When Current Episode Ends")) << "no delegate to tell";
    EXPECT_EQ(player->autoStop(), 3u);
}

TEST_F(GVSleepTimerControllerTest, LocalisedTitlesFillTheMinutesSafely)
{
    struct Case {
        const char* format;
        const char* fifteen;
    } cases[] = {
        { "Dans %@ minutes", "Dans 15 minutes" },
        // A table entry that asks for other kinds of arguments gets markers, never a read of what was not passed.
        { "%d / %@ / %n", "(bad argument) / (missing argument) / %n" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.format);
        testsupport::TemporaryFolder folder;
        std::filesystem::create_directories(folder.file("Resources"));
        folder.write("Resources/Localizable.strings",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                        "<key>In %@ Minutes</key><string>")
                + test.format + "</string><key>Off</key><string>Aus</string></dict></plist>");
        // The bundle must be in place before the sheet is built, as the titles are looked up then.
        pf::Bundle::setMainBundle(pf::Bundle::bundleWithPath(pf::String::fromUTF8(folder.path())));
        auto shown = titles(*sleepTimer->alertControllerForSleepTimer());
        // Cleared before the first ASSERT, which would leave the test at once on failure and keep
        // the main bundle on a folder that is about to go.
        pf::Bundle::setMainBundle(nullptr);
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(shown[0], "Aus");
        // Index 3 is "In 15 Minutes", after "Off", 5 and 10, so this shows the table's format
        // filled with the number.
        EXPECT_EQ(shown[3], test.fifteen);
    }
}

} // namespace
