// Plays the assets of a scenario, in order, through the player engine on the virtual clock and prints every
// notification the engine posts, every chapter it enters and every change of the now-playing entry, each with the
// media time it happened at. A scenario with a "video" entry also shows the video on a video view controller and
// scrubs it once (see VideoScenarioRun.h).
//
//   player-demo [--scenario FILE] [--seconds N] [--sleep-timer S] [--verbose]
//
// A scenario of the wrong shape, or a number of seconds that is not one, is refused before anything plays.
//
// Without --scenario it reads VOXLET_AV_SCENARIO, and without that scenarios/episode.json beside the program. The
// engine's log lines go to the file VOXLET_LOG_FILE names, to standard error with --verbose, and nowhere otherwise,
// so that standard output holds the report alone: the same scenario always gives the same report.
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/JSONReader.h"
#include "tools/player-demo/PlayerDemoArguments.h"
#include "tools/player-demo/PlayerScenarioSchema.h"
#include "tools/player-demo/VideoScenarioRun.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class ScenarioManifest : public GVPlayerManifest {
public:
    explicit ScenarioManifest(const std::vector<pf::String>& urls)
    {
        for (const auto& url : urls) {
            auto item = GVPlayerItem::initWithUrl(pf::URL::fromString(url));
            item->setTitle(pf::URL::fromString(url).lastPathComponent());
            item->setAlbum("The Demo Show");
            item->setManifestIndex(m_items.size());
            m_items.push_back(item);
        }
    }
    uint64_t count() const override { return m_items.size(); }
    std::shared_ptr<GVPlayerItem> objectAtIndex(uint64_t index) const override { return m_items.at(index); }
    void _load() override
    {
        if (!m_items.empty())
            setCurrentIndex(0);
    }

private:
    std::vector<std::shared_ptr<GVPlayerItem>> m_items;
};

class PrintingDelegate : public GVAVPlayerDelegate {
public:
    void playerChapterStarted(GVAVPlayer& player, const std::shared_ptr<GVPlayerChapterInfo>& chapter) override
    {
        std::printf("[%7.2f] chapter started: %s \"%s\"\n", pf::Clock::media(),
            chapter->type() == GVMediaChapterTime ? "time chapter" : "metadata chapter",
            chapter->title().utf8().c_str());
        (void)player;
    }
    void playerErrorDidOccur(GVAVPlayer&, const pf::ErrorRef& error) override
    {
        std::printf("[%7.2f] error: %s\n", pf::Clock::media(), error ? error->description().utf8().c_str() : "none");
    }
};

// Lets the work handed between the player queue, the platform's callbacks and the main thread run out.
void settle()
{
    pf::testing::settleVirtualClock();
}

// The scenarios are copied beside the program when it is built.
std::string defaultScenarioPath()
{
    char program[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0)
        return "scenarios/episode.json";
    std::string path(program, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "scenarios/episode.json";
}

// Log lines in the middle of the report would make it differ from run to run (they carry the wall time).
void routeLogLines(bool verbose)
{
    const char* file = std::getenv("VOXLET_LOG_FILE");
    if (!verbose && !(file && *file))
        ::setenv("VOXLET_LOG_FILE", "/dev/null", 1);
}

std::string describe(const pf::Notification& note, GVAVPlayer& engine)
{
    std::string name = note.name().utf8();
    const char* state[] = { "paused", "playback requested" };
    const char* load[] = { "unknown", "ready", "stalled", "loading paused" };
    if (name == GVAVPlayerNotification_StateDidChange)
        return name + " (" + state[engine.state() == 1] + ")";
    if (name == GVAVPlayerNotification_LoadStateChanged && engine.loadState() < 4)
        return name + " (" + load[engine.loadState()] + ")";
    if (name == GVAVPlayerNotification_RateChanged)
        return name + " (" + std::to_string(engine.rate()) + ")";
    if (name == GVAVPlayerNotification_MediaItemDidChange) {
        auto item = note.userInfo()[GVAVPlayerNotificationKey_NewMediaItem].objectAs<GVPlayerItem>();
        return name + " (" + (item ? item->title().utf8() : std::string("none")) + ")";
    }
    return name;
}

// The now-playing entry as the lock screen would show it, without the elapsed time, which moves all the time.
std::string nowPlayingLine(GVAVPlayer& engine)
{
    auto item = engine.currentItem();
    if (!item || !item->_isContentItemLoaded())
        return std::string();
    auto content = item->contentItem();
    using Keys = pf::NowPlayingContentItem;
    char line[512];
    std::snprintf(line, sizeof(line), "now playing: \"%s\" | album \"%s\" | rate %.2f (default %.2f) | %s",
        content->value(Keys::TitleKey).stringValue().utf8().c_str(),
        content->value(Keys::AlbumNameKey).stringValue().utf8().c_str(),
        content->value(Keys::PlaybackRateKey).doubleValue(), content->value(Keys::DefaultPlaybackRateKey).doubleValue(),
        engine.infoCenter()->playbackState() == pf::NowPlayingInfoCenter::Playing ? "playing" : "paused");
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    PlayerDemoArguments arguments;
    std::string reason;
    if (!PlayerDemoArguments::parse(std::vector<std::string>(argv + 1, argv + argc), arguments, reason)) {
        std::fprintf(stderr, "player-demo: %s\n%s", reason.c_str(), PlayerDemoArguments::usage());
        return 2;
    }
    if (arguments.help) {
        std::fputs(PlayerDemoArguments::usage(), stdout);
        return 0;
    }
    std::string scenarioPath = arguments.scenarioPath;
    const double seconds = arguments.seconds;
    const double sleepTimer = arguments.sleepTimer;
    routeLogLines(arguments.verbose);
    // What the bundle's load-time hook would do: the engine's lines go to the framework's player log.
    GVInitializeLogCategories();
    if (scenarioPath.empty()) {
        const char* fromEnvironment = std::getenv(pf::MediaService::environmentVariable);
        scenarioPath = fromEnvironment && *fromEnvironment ? fromEnvironment : defaultScenarioPath();
    }
    pf::ErrorRef error;
    pf::Value scenario = pf::JSONReader::readFile(scenarioPath, &error);
    if (!error && !PlayerScenarioSchema::check(scenario, reason)) {
        std::fprintf(stderr, "player-demo: cannot use %s: %s\n", scenarioPath.c_str(), reason.c_str());
        return 1;
    }
    if (error || !pf::MediaService::shared().load(scenario, &error)) {
        std::fprintf(stderr, "player-demo: cannot use %s: %s\n", scenarioPath.c_str(),
            error ? error->description().utf8().c_str() : "no scenario");
        return 1;
    }
    std::vector<pf::String> urls;
    for (const auto& asset : scenario.dictionaryValue()["assets"].arrayValue())
        urls.push_back(asset.dictionaryValue()["url"].stringValue());
    if (urls.empty()) {
        std::fprintf(stderr, "player-demo: %s lists no assets\n", scenarioPath.c_str());
        return 1;
    }

    pf::Clock::setVirtual();
    auto engine = GVAVPlayer::sharedPlayer();
    auto delegate = std::make_shared<PrintingDelegate>();
    engine->setDelegate(delegate);
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::String(), engine, nullptr, [&engine](const pf::Notification& note) {
            std::string name = note.name().utf8();
            // One line a second would drown the rest; the periodic updates are counted instead.
            if (name == GVAVPlayerNotification_PeriodicUpdate || name == GVAVPlayerNotification_PlayerHeadWillChange)
                return;
            std::printf("[%7.2f] %s\n", pf::Clock::media(), describe(note, *engine).c_str());
        });
    std::atomic<int> periodic { 0 };
    auto periodicToken = pf::NotificationCenter::defaultCenter()->addObserver(
        GVAVPlayerNotification_PeriodicUpdate, engine, nullptr, [&periodic](const pf::Notification&) { ++periodic; });
    settle();

    auto manifest = std::make_shared<ScenarioManifest>(urls);
    engine->setManifest(manifest);
    settle();
    if (auto item = engine->currentItem())
        item->chapters(); // starts the chapter load; the engine follows the chapters once they are in
    engine->play();
    settle();
    if (sleepTimer > 0) {
        engine->setAutoStop(1);
        engine->setAutoStopTimerTime(sleepTimer);
        settle();
    }
    std::unique_ptr<VideoScenarioRun> video;
    if (const auto& settings = scenario.dictionaryValue()["video"]; settings.isDictionary()) {
        video = std::make_unique<VideoScenarioRun>(engine, settings.dictionaryValue());
        video->start();
        settle();
    }
    std::string shown;
    for (double elapsed = 0; elapsed < seconds; elapsed += 0.25) {
        pf::Clock::advance(0.25);
        settle();
        if (video) {
            video->step(elapsed + 0.25);
            settle();
        }
        std::string line = nowPlayingLine(*engine);
        if (!line.empty() && line != shown) {
            auto content = engine->currentItem()->contentItem();
            std::printf("[%7.2f] %s, at %.2f s\n", pf::Clock::media(), line.c_str(),
                content->value(pf::NowPlayingContentItem::ElapsedTimeKey).doubleValue());
            shown = line;
        }
    }
    std::printf("[%7.2f] done: %d periodic updates, playhead %.2f s, %s\n", pf::Clock::media(), periodic.load(),
        engine->currentTime(), engine->isPlaybackRequested() ? "playing" : "paused");
    video = nullptr;
    settle();
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    pf::NotificationCenter::defaultCenter()->removeObserver(periodicToken);
    pf::testing::resetSharedInstances();
    settle();
    return 0;
}
