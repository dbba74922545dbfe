/*
 * Drives one shared playback engine on top of a platform media player. A manifest supplies the
 * current item, the item gets a platform item, and changes seen on that platform item come back as
 * load states. Play state, load state and speed meet in updateRateForCurrentState, which sets the
 * real rate on the player queue. Position requests and clock ticks share a playhead guarded by its
 * own mutex, while players, items, timers and tokens sit behind m_mutex. Handles are moved out
 * under the lock and released after it, and notifications are posted on the main thread.
 */
#include "framework/AV/Engine/GVAVPlayer.h"

#include "framework/AV/NowPlaying/NowPlayingContentItem+GVAVPlayer.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/AudioSession.h"
#include "platform/av/MediaService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

const char* const GVAVPlayerNotification_ErrorDidOccur = "GVAVPlayerNotification_ErrorDidOccur";
const char* const GVAVPlayerNotification_StateWillChange = "GVAVPlayerNotification_StateWillChange";
const char* const GVAVPlayerNotification_StateDidChange = "GVAVPlayerNotification_StateDidChange";
const char* const GVAVPlayerNotification_LoadStateChanged = "GVAVPlayerNotification_LoadStateChanged";
const char* const GVAVPlayerNotification_PeriodicUpdate = "GVAVPlayerNotification_PeriodicUpdate";
const char* const GVAVPlayerNotification_DurationAvailable = "GVAVPlayerNotification_DurationAvailable";
const char* const GVAVPlayerNotification_RateChanged = "GVAVPlayerNotification_RateChanged";
const char* const GVAVPlayerNotification_PlaybackSpeedChanged = "GVAVPlayerNotification_PlaybackSpeedChanged";
// The strings of this name and the next begin with GVMediaPlayerNotification_, unlike the
// constants' own names, so observers should register with the constants and not with a string
// typed from the name.
const char* const GVAVPlayerNotification_MediaItemWillChange = "GVMediaPlayerNotification_MediaItemWillChange";
const char* const GVAVPlayerNotification_MediaItemDidChange = "GVMediaPlayerNotification_MediaItemDidChange";
const char* const GVAVPlayerNotification_MediaItemStatusDidChange = "GVAVPlayerNotification_MediaItemStatusDidChange";
const char* const GVAVPlayerNotification_MediaItemPresentationSizeDidChange
    = "GVAVPlayerNotification_MediaItemPresentationSizeDidChange";
const char* const GVAVPlayerNotification_ManifestWillChange = "GVAVPlayerNotification_ManifestWillChange";
const char* const GVAVPlayerNotification_ManifestDidChange = "GVAVPlayerNotification_ManifestDidChange";
// The spelling is part of the posted name; correcting it would cut off observers that registered
// with the string.
const char* const GVAVPlayerNotification_DidCrossTimeBoundry = "GVAVPlayerNotification_DidCrossTimeBoundry";
const char* const GVAVPlayerNotification_LoadedDurationDidChange = "GVAVPlayerNotification_LoadedDurationDidChange";
const char* const GVAVPlayerNotification_PictureInPicturePossibleChanged
    = "GVAVPlayerNotification_PictureInPicturePossibleChanged";
const char* const GVAVPlayerNotification_VideoViewReadyForDisplay = "GVAVPlayerNotification_VideoViewReadyForDisplay";
const char* const GVAVPlayerNotification_MediaServicesWillReset = "GVAVPlayerNotification_MediaServicesWillReset";
const char* const GVAVPlayerNotification_MediaServicesDidReset = "GVAVPlayerNotification_MediaServicesDidReset";
const char* const GVAVPlayerNotification_WavryActiveDidChange = "GVAVPlayerNotification_WavryActiveDidChange";
const char* const GVAVPlayerNotification_AutoStopModeDidChange = "GVAVPlayerNotification_AutoStopModeDidChange";
const char* const GVAVPlayerNotification_PlayerHeadWillChange = "GVAVPlayerNotification_PlayerHeadWillChange";
const char* const GVAVPlayerNotificationKey_OldMediaItem = "GVAVPlayerNotificationKey_OldMediaItem";
const char* const GVAVPlayerNotificationKey_NewMediaItem = "GVAVPlayerNotificationKey_NewMediaItem";
const char* const GVAVPlayerNotificationKey_Error = "GVAVPlayerNotificationKey_Error";
const char* const GVAVPlayerNotificationKey_NewPlayheadTime = "GVAVPlayerNotificationKey_NewPlayheadTime";
const char* const GVAVPlayerNotificationKey_ChangeOld = "old";
const char* const kPodcastsPlayerID = "Podcasts";
// setPlaybackSpeed stores the speed under this key and initialize reads it back.
const char* const GVAVPlayerPlaybackSpeedUserDefaultKey = "GVAVPlayerPlaybackSpeedUserDefaultKey";
// The auto-stop timer fires 2 seconds early so that this fade ends on time. Those places write the
// 2 out as a number, so a change here has to be made there too.
const double GVAVPlayerSleepFadeOutDuration = 2.0;
// Seconds from the start of a chapter or item within which previousRemote goes back to the one
// before instead of rewinding.
const double GVAVPlayerPreviousThreshold = 4.0;
const double GVAVPlayerForwardSeekRate = 2.0;
const double GVAVPlayerBackwardSeekRate = 1.0;
// With steps of 10 seconds each 0.8 seconds, a held seek covers about 12.5 seconds of media per
// second, besides what the player itself plays meanwhile.
const double GVAVPlayerSeekStepInterval = 0.8;
const double GVAVPlayerSeekStepInSeconds = 10.0;
const pf::Size kGVAVPlayerArtworkSize { 600, 600 };

namespace {

constexpr int32_t nanoseconds = 1000000000;
// The largest playhead a media time in nanoseconds can hold.
constexpr double largestPlayhead = 9223372036.854775807;

// State that has to exist before the shared player does: the queue mode is chosen first, and the
// queue is made from it. Its mutex is separate from the player's m_mutex.
struct ProcessState {
    std::mutex mutex;
    std::shared_ptr<GVAVPlayer> shared;
    pf::dispatch::QueueRef queue;
    bool mainQueueMode { false };
};

ProcessState& process()
{
    // Allocated once and not freed, so code that still runs during static destruction finds it
    // intact.
    static ProcessState* state = new ProcessState;
    return *state;
}

pf::MediaTime mediaTime(double seconds)
{
    return pf::MediaTime::makeWithSeconds(seconds, nanoseconds);
}

pf::Value boxed(const std::shared_ptr<pf::Object>& object)
{
    return object ? pf::Value(object) : pf::Value();
}

} // namespace

struct GVAVPlayerAccess {
    static std::shared_ptr<GVAVPlayer> make() { return std::shared_ptr<GVAVPlayer>(new GVAVPlayer); }
    static void teardown(GVAVPlayer& player) { player.teardown(); }
};

namespace Thread_GVAVPlayer {

bool gv_isMain()
{
    return pf::dispatch::Queue::isMainThread();
}

// The first lock is released before playerQueue is called, because that takes the same
// non-recursive mutex and would deadlock.
bool isPlayerThread()
{
    {
        std::lock_guard lock(process().mutex);
        if (process().mainQueueMode)
            return gv_isMain();
    }
    return GVAVPlayer::playerQueue()->isCurrent();
}

} // namespace Thread_GVAVPlayer

// Class operations.

std::shared_ptr<GVAVPlayer> GVAVPlayer::sharedPlayer()
{
    static std::once_flag resetRegistered;
    // Registered once per process, however often the shared player is asked for. The hook forgets
    // the queue and the mode too, so the next player starts from the defaults.
    std::call_once(resetRegistered, [] {
        pf::testing::registerSharedInstanceReset("GVAVPlayer", [] {
            // The player is moved out under the lock and torn down after it, so that code reached
            // from teardown can take the process mutex again.
            std::shared_ptr<GVAVPlayer> dropped;
            {
                std::lock_guard lock(process().mutex);
                dropped = std::move(process().shared);
                process().queue = nullptr;
                process().mainQueueMode = false;
            }
            if (dropped)
                GVAVPlayerAccess::teardown(*dropped);
        });
    });
    {
        std::lock_guard lock(process().mutex);
        if (process().shared)
            return process().shared;
    }
    // The queue is made before the engine, outside the lock, since initializePlayerQueue takes the
    // mutex itself.
    initializePlayerQueue();
    auto engine = GVAVPlayerAccess::make();
    {
        // Two threads can both get this far and build an engine. The first to store its own wins;
        // the other engine is dropped before initialize has run, so it has registered no observers
        // and made no platform player.
        std::lock_guard lock(process().mutex);
        if (process().shared)
            return process().shared;
        process().shared = engine;
    }
    // Run after the lock is released, since the work inside reads the process state. A second
    // caller may therefore get the engine while its set-up is still queued.
    engine->initialize();
    return engine;
}

void GVAVPlayer::setBackgroundAVPlayerQueueEnabled(bool enabled)
{
    // Has an effect just before the shared player exists; later calls are logged and ignored,
    // since the platform player is already bound to its queue. The queue is dropped so that the
    // next use makes one that fits the new mode.
    std::lock_guard lock(process().mutex);
    if (process().shared) {
        GVLogCategoryPlayer.log("Setting Background AVPlayer Queue Enabled after the shared player is already "
                                "initialized is UNSUPPORTED.");
        return;
    }
    process().mainQueueMode = !enabled;
    process().queue = nullptr;
}

void GVAVPlayer::initializePlayerQueue()
{
    // Does nothing when a queue is there already. The mode is read at this moment, so it has to be
    // set before the first use of the queue.
    std::lock_guard lock(process().mutex);
    if (process().queue)
        return;
    process().queue = process().mainQueueMode ? pf::dispatch::Queue::main()
                                              : pf::dispatch::Queue::create("GVAVPlayer.playback_queue");
}

pf::dispatch::QueueRef GVAVPlayer::playerQueue()
{
    initializePlayerQueue();
    std::lock_guard lock(process().mutex);
    return process().queue;
}

// Runs the block in place when already on the player's thread and queues it otherwise. A caller on
// another thread can't count on the block having run when this returns, and a nested call on the
// player's thread finishes before the outer block goes on.
void GVAVPlayer::perform(std::function<void()> block)
{
    if (Thread_GVAVPlayer::isPlayerThread())
        block();
    else
        performAsync(std::move(block));
}

void GVAVPlayer::performAsync(std::function<void()> block)
{
    playerQueue()->async(std::move(block));
}

// Same rule as perform, for the main thread: in place when there, queued otherwise, so code after
// a call from the player queue may run before the block.
void GVAVPlayer::mainThread(std::function<void()> block)
{
    if (Thread_GVAVPlayer::gv_isMain())
        block();
    else
        pf::dispatch::Queue::main()->async(std::move(block));
}

// Creation and teardown.

GVAVPlayer::GVAVPlayer()
{
    // Sets up just the now-playing and remote-command centres. The platform player and the
    // observers wait for initialize, because they need shared_from_this, which works once a
    // shared_ptr owns the object.
    m_infoCenter = pf::NowPlayingInfoCenter::create(kPodcastsPlayerID);
    m_infoCenter->setDataSourceQueue(pf::dispatch::Queue::create("GVAVPlayer.info_center_datasource_queue"));
    m_commandCenter = pf::RemoteCommandCenter::create(kPodcastsPlayerID);
    m_infoCenter->setPlaybackState(pf::NowPlayingInfoCenter::Paused);
    m_playerMode = pf::AudioSessionModeDefault;
}

std::shared_ptr<GVAVPlayer> GVAVPlayer::self()
{
    // Needs a living shared_ptr owner: called from the constructor or the destructor,
    // shared_from_this throws.
    return std::static_pointer_cast<GVAVPlayer>(shared_from_this());
}

void GVAVPlayer::initialize()
{
    auto engine = self();
    perform([engine] {
        // The player comes before the speed, since setPlaybackSpeed updates the rate. A negative
        // stored speed becomes 0, the normal speed; cast straight to unsigned it would turn into a
        // huge number.
        engine->_createPlayer();
        engine->setPlaybackSpeed(static_cast<uint64_t>(
            std::max<int64_t>(0, pf::UserDefaults::standard()->integerForKey(GVAVPlayerPlaybackSpeedUserDefaultKey))));
        // The observers hold a weak pointer, so registration doesn't keep the player alive, and a
        // notification that comes after its end does nothing.
        std::weak_ptr<GVAVPlayer> weak = engine;
        auto center = pf::NotificationCenter::defaultCenter();
        auto session = pf::AudioSession::sharedInstance();
        // Keeps the token of each registration in m_observations, the list that teardown empties;
        // an observer added without it would stay registered after teardown.
        auto observe = [&](const char* name, const pf::ObjectRef& sender,
                           std::function<void(GVAVPlayer&, const pf::Notification&)> handler) {
            auto token = center->addObserver(name, sender, nullptr, [weak, handler](const pf::Notification& note) {
                if (auto strong = weak.lock())
                    handler(*strong, note);
            });
            std::lock_guard lock(engine->m_mutex);
            engine->m_observations.push_back(token);
        };
        observe(pf::AudioSessionInterruptionNotification, session,
            [](GVAVPlayer& player, const pf::Notification& note) { player.handleAudioSessionInterruption(note); });
        observe(pf::AudioSessionRouteChangeNotification, session,
            [](GVAVPlayer& player, const pf::Notification& note) { player.onRouteChange(note); });
        observe(pf::AudioSessionMediaServicesWereResetNotification, nullptr,
            [](GVAVPlayer& player, const pf::Notification&) { player.resetPlayer(); });
        // Older releases have no such notification from the platform player.
        if (isRel1000OrLater())
            observe(pf::PlayerPlaybackWasInterruptedNotification, nullptr,
                [](GVAVPlayer& player, const pf::Notification& note) { player.handlePlayerInterruption(note); });
        observe(pf::PlayerItemDidPlayToEndTimeNotification, nullptr,
            [](GVAVPlayer& player, const pf::Notification& note) { player.playerItemDidReachEnd(note); });
        observe(pf::PlayerItemFailedToPlayToEndTimeNotification, nullptr,
            [](GVAVPlayer& player, const pf::Notification& note) { player._failedToPlayToEndNotification(note); });
        observe(pf::PlayerItemPlaybackStalledNotification, nullptr,
            [](GVAVPlayer& player, const pf::Notification&) { player._playerStalled(); });
        observe(pf::AccessibilityClosedCaptioningStatusDidChangeNotification, nullptr,
            [](GVAVPlayer& player, const pf::Notification& note) { player.onClosedCaptioningChanged(note); });
        observe(GVMediaItemDidLoadChaptersNotification, nullptr,
            [](GVAVPlayer& player, const pf::Notification& note) { player.onChaptersLoaded(note); });
    });
}

GVAVPlayer::~GVAVPlayer() = default;

void GVAVPlayer::teardown()
{
    std::vector<pf::NotificationCenter::Token> observations;
    std::shared_ptr<pf::dispatch::RunLoopTimer> seekTimer;
    std::shared_ptr<pf::dispatch::RunLoopTimer> autoStopTimer;
    {
        // The notification observers and timers go first, so that no event starts new work while
        // the rest is taken apart. They are moved out under the lock and released outside it.
        std::lock_guard lock(m_mutex);
        observations = std::move(m_observations);
        seekTimer = std::move(m_seekTimer);
        autoStopTimer = std::move(m_autoStopTimer);
    }
    auto center = pf::NotificationCenter::defaultCenter();
    for (const auto& token : observations)
        center->removeObserver(token);
    if (seekTimer)
        seekTimer->invalidate();
    if (autoStopTimer)
        autoStopTimer->invalidate();
    setShouldEnforceHDCP(false);
    cancelFadeOut();
    std::shared_ptr<pf::MediaPlayer> player;
    pf::NotificationCenter::Token manifestObservation;
    {
        std::lock_guard lock(m_mutex);
        player = m_player;
        manifestObservation = std::move(m_manifestObservation);
        m_manifest = nullptr;
        // The item is cleared directly rather than through setCurrentItem, so nothing is posted
        // and no new platform item is prepared. The counter rises with it, so a periodic tick that
        // read the old item notices.
        m_currentItem = nullptr;
        m_currentItemChanges.fetch_add(1, std::memory_order_release);
    }
    if (manifestObservation)
        center->removeObserver(manifestObservation);
    // Time observers are handed back to the player that issued them, so this comes before
    // setPlayer clears m_player.
    removeAllTimeObservers();
    removePeriodicTimeObservers();
    setPlayer(nullptr);
}

// Delegate and posting.

std::shared_ptr<GVAVPlayerDelegate> GVAVPlayer::delegate() const
{
    std::lock_guard lock(m_mutex);
    // Held weakly: the player doesn't keep its delegate alive, and callers get null once it is
    // gone.
    return m_delegate.lock();
}

void GVAVPlayer::setDelegate(const std::shared_ptr<GVAVPlayerDelegate>& delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

// Waits until the main thread has run the call, which is why send can be captured by reference.
// The main thread must not be blocked on the player queue at that moment, or both would wait for
// ever; callers must not hold m_mutex either, since a delegate may call back into the player.
void GVAVPlayer::sendToDelegateOnMain(const std::function<void(GVAVPlayerDelegate&)>& send)
{
    auto target = delegate();
    if (!target)
        return;
    auto run = [this, target, &send] { send(*target); };
    if (Thread_GVAVPlayer::gv_isMain())
        run();
    else
        pf::dispatch::Queue::main()->sync(run);
}

void GVAVPlayer::_postNotificationName(const pf::String& name, const pf::Dictionary& userInfo)
{
    // Posted once a second while playing: on the main thread nothing needs copying into a block.
    if (Thread_GVAVPlayer::gv_isMain()) {
        pf::NotificationCenter::defaultCenterReference().post(name, self(), userInfo);
        return;
    }
    // Off the main thread the post is queued, so observers can run after the player has moved on;
    // what they read from it may be newer than the change that caused the post.
    auto engine = self();
    mainThread([engine, name, userInfo] { pf::NotificationCenter::defaultCenter()->post(name, engine, userInfo); });
}

void GVAVPlayer::_assertPlayerThread() const
{
    // Raises an exception instead of hopping to the right queue. Methods that use this check rely
    // on their callers to have gone through perform.
    if (!Thread_GVAVPlayer::isPlayerThread())
        pf::Exception::raise(pf::InternalInconsistencyException,
            "This method must be run on the player's background queue!", { { "file", "GVAVPlayer" } });
}

void GVAVPlayer::_assertMainThread() const
{
    if (!Thread_GVAVPlayer::gv_isMain())
        pf::Exception::raise(pf::InternalInconsistencyException, "This method must be run on the main thread",
            { { "file", "GVAVPlayer" } });
}

// State.

void GVAVPlayer::setState(uint64_t newState)
{
    // An unchanged state skips the notifications but not the steps after the block, so a repeated
    // play or pause still ends a scan, clears the interrupted flag and works out the rate again.
    if (newState != state()) {
        _postNotificationName(GVAVPlayerNotification_StateWillChange);
        m_state = newState;
        // A request to play keeps loading going by itself, so the preroll mark is no longer
        // needed. Left set, it would stop a later pause from suspending the download.
        if (newState == PlaybackRequested)
            m_isPrerolling = false;
        GVLogCategoryPlayer.log("setState %lu", newState);
        if (auto target = delegate())
            target->playerStateChanged(*this);
        _postNotificationName(GVAVPlayerNotification_StateDidChange);
        auto engine = self();
        // Through perform because pausing and resuming the load check that they run on the
        // player's thread.
        perform([engine] { engine->_updateLoadingState(); });
        updateNowPlayingDurationSnapshot();
    }
    // This drops the interrupted flag too, so a caller that wants to remember an interruption has
    // to set the flag after calling pause, as handleAudioSessionInterruption does.
    scanWithRate(0);
    setWasInterrupted(false);
    updateRateForCurrentState();
}

void GVAVPlayer::play()
{
    // With an item that can't be played, the state stays as it was and the item tells the user on
    // the main thread. Without an item nothing happens.
    auto item = currentItem();
    if (item && item->isPlayable()) {
        GVLogCategoryPlayer.log("play");
        setState(PlaybackRequested);
        return;
    }
    if (!item)
        return;
    mainThread([item] { item->notifyUserIsNotPlayable(); });
}

void GVAVPlayer::pause()
{
    GVLogCategoryPlayer.log("pause");
    setState(Paused);
}

void GVAVPlayer::togglePlayPause()
{
    GVLogCategoryPlayer.log("togglePlayPause: %d", static_cast<int32_t>(isPlaybackRequested()));
    if (isPlaybackRequested())
        pause();
    else
        play();
}

void GVAVPlayer::setLoadState(uint64_t newLoadState)
{
    if (newLoadState != loadState()) {
        m_loadState = newLoadState;
        GVLogCategoryPlayer.log("loadState %lu", newLoadState);
        auto item = currentItem();
        // The network indicator is shown just for remote items that are waiting for data. A
        // streamed item that stalls turns it on, and LoadReady turns it off; a local file leaves
        // it off.
        bool busy = item && !item->isLocal() && (newLoadState == LoadUnknown || newLoadState == LoadStalled);
        mainThread([busy] { pf::Application::sharedApplication()->setNetworkActivityIndicatorVisible(busy); });
        _postNotificationName(GVAVPlayerNotification_LoadStateChanged);
        if (auto target = delegate())
            target->playerLoadStateChanged(*this);
    }
    // Done even when the load state is the same, so a repeated report can still bring a waiting
    // player up to speed.
    updateRateForCurrentState();
}

void GVAVPlayer::updateRateForCurrentState()
{
    auto engine = self();
    perform([engine] {
        GVLogCategoryPlayer.log("updateRateForCurrentState");
        // A running fade is cancelled first. Its cancel handler puts the volume back to 1, so
        // playback that starts again during a fade isn't left quiet.
        engine->cancelFadeOut();
        uint64_t current = engine->state();
        if (current == Paused) {
            // The seek has to end before setRate(0): while a forward seek is on, setRate replaces
            // the requested rate with the seek rate and the player would go on.
            engine->cancelSeek();
            engine->endBackgroundTask();
            engine->_pauseAutoStopTimer();
            engine->setRate(0);
            return;
        }
        // States other than Paused and PlaybackRequested leave the rate as it is.
        if (current != PlaybackRequested)
            return;
        auto session = pf::AudioSession::sharedInstance();
        pf::ErrorRef error;
        // Trouble with the audio session is logged and doesn't stop what follows: the rate is
        // still worked out and set.
        if (session->setCategory(pf::AudioSessionCategoryPlayback, engine->playerMode(), 1, 0, &error)) {
            engine->becomeActiveMediaPlayer();
            if (!session->setActive(true, &error))
                GVLogCategoryPlayer.error("Unable to activate the audio session: %ld %@ %@", error->code(),
                    error->domain(), error->userInfo().description());
        } else {
            GVLogCategoryPlayer.error("Unable to set the audio session category: %ld %@ %@", error->code(),
                error->domain(), error->userInfo().description());
        }
        engine->beginBackgroundTask();
        // Picks an auto-stop timer up again from the time kept when playback was paused.
        engine->_setupAutoStopTimer();
        engine->updateVideoViewIfNeeded();
        float newRate = 0;
        auto player = engine->player();
        auto platformItem = player ? player->currentItem() : nullptr;
        // While playback is on an external device, the local item's status isn't waited for.
        bool ready = (platformItem && platformItem->status() == pf::PlayerItemStatus::ReadyToPlay)
            || (player && player->isExternalPlaybackActive());
        if (ready && engine->loadState() == LoadReady) {
            // Boundary observers are brought up to date before the rate is set, so that a chapter
            // start just ahead of the playhead isn't missed.
            engine->updateTimeObservers();
            newRate = rateForPlaybackSpeed(engine->playbackSpeed());
        }
        // The rate stays 0 until the item is ready and the load state is LoadReady. Nothing waits
        // here: when the load state changes, setLoadState calls this method again and the speed's
        // rate goes in.
        engine->setRate(newRate);
        engine->updateVideoViewIfNeeded();
    });
}

void GVAVPlayer::_updateLoadingState()
{
    GVLogCategoryPlayer.log("_updateLoadingState");
    // Prerolling counts like playing, so a paused item can fill its buffer ahead of time.
    if (m_isPrerolling.load() || state() == PlaybackRequested)
        _resumeLoading();
    else if (state() == Paused)
        _pauseLoading();
}

bool GVAVPlayer::_canPauseLoading() const
{
    auto player = this->player();
    auto item = currentItem();
    // Video keeps its platform item while paused; the load is suspended for other kinds only.
    return player && player->currentItem() && item && !item->isVideo();
}

void GVAVPlayer::_pauseLoading()
{
    _assertPlayerThread();
    auto item = currentItem();
    if ((item && item->isLocal()) || !_canPauseLoading())
        return;
    GVLogCategoryPlayer.log("pauseLoading");
    // Loading is suspended by taking the item off the player. m_playerItem still holds it, which
    // lets _resumeLoading put the same item back. Local items return above, as they have no
    // download to save.
    player()->replaceCurrentItemWithPlayerItem(nullptr);
    setLoadState(LoadingPaused);
}

void GVAVPlayer::_resumeLoading()
{
    _assertPlayerThread();
    auto player = this->player();
    auto platformItem = playerItem();
    // Nothing to do when the item is already attached, which makes repeated calls cheap and keeps
    // them from seeking a playing item.
    if (!player || !platformItem || player->currentItem() == platformItem)
        return;
    GVLogCategoryPlayer.log("resumeLoading");
    auto zero = pf::MediaTime::zero();
    // The item is moved to the stored playhead before it is attached, with no tolerance, so it
    // resumes at the exact position. This seek doesn't take a number from m_ruleSeekNumber, and it
    // can cancel one that did.
    platformItem->seekToTime(mediaTime(currentTime()), zero, zero, nullptr);
    // An item in an error state is not reused. The asset is invalidated and a new platform item
    // built; the rebuild comes back here through _updateLoadingState and attaches the new item.
    if (platformItem->error()) {
        GVLogCategoryPlayer.log("Resumed loading in an error state, invalidating playerItem");
        if (auto item = currentItem())
            item->invalidateAsset();
        _updatePlayerForCurrentItem();
        return;
    }
    player->replaceCurrentItemWithPlayerItem(platformItem);
}

void GVAVPlayer::prerollBuffer()
{
    // Stays set until playback is requested. The call has to come on the player's thread, because
    // resuming the load raises an exception elsewhere.
    m_isPrerolling = true;
    _updateLoadingState();
}

// Platform player and items.

std::shared_ptr<pf::MediaPlayer> GVAVPlayer::player() const
{
    std::lock_guard lock(m_mutex);
    return m_player;
}

std::shared_ptr<pf::MediaPlayerItem> GVAVPlayer::playerItem() const
{
    std::lock_guard lock(m_mutex);
    return m_playerItem;
}

std::shared_ptr<GVPlayerManifest> GVAVPlayer::manifest() const
{
    std::lock_guard lock(m_mutex);
    return m_manifest;
}

std::shared_ptr<GVPlayerItem> GVAVPlayer::currentItem() const
{
    std::lock_guard lock(m_mutex);
    return m_currentItem;
}

void GVAVPlayer::_createPlayer()
{
    initializePlayerQueue();
    bool mainMode;
    {
        // The lock ends before playerQueue is called, which takes the same mutex. In main-queue
        // mode the platform player gets no queue of its own.
        std::lock_guard lock(process().mutex);
        mainMode = process().mainQueueMode;
    }
    auto player = pf::MediaPlayer::create(mainMode ? nullptr : playerQueue());
    setPlayer(player);
    player->setActionAtItemEnd(pf::PlayerActionAtItemEnd::Pause);
    // With automatic waiting off, the engine's own load state decides when the rate goes up.
    player->setAutomaticallyWaitsToMinimizeStalling(false);
}

void GVAVPlayer::setPlayer(const std::shared_ptr<pf::MediaPlayer>& newPlayer)
{
    std::shared_ptr<pf::MediaPlayer> old;
    pf::MediaPlayer::ObserverToken observation;
    {
        std::lock_guard lock(m_mutex);
        if (newPlayer == m_player)
            return;
        old = m_player;
        observation = std::move(m_playerObservation);
    }
    // The old player's observer goes before its item, so that clearing the item doesn't come back
    // as a change to handle.
    if (old) {
        old->removeObserver(observation);
        setPlayerItem(nullptr);
    }
    // Both calls look the player up in m_player and give their tokens back to it, so they have to
    // run while the old player is still stored.
    removePeriodicTimeObservers();
    clearTimeObservers();
    {
        std::lock_guard lock(m_mutex);
        m_player = newPlayer;
    }
    if (!newPlayer) {
        bindVideoToPlayer(nullptr);
        return;
    }
    std::weak_ptr<GVAVPlayer> weak = self();
    // Registered after m_player is set, since observeValueForKeyPath reads the player from there
    // and returns when it is null.
    auto token = newPlayer->addObserver([weak](const pf::String& keyPath, const pf::Value& old) {
        if (auto engine = weak.lock())
            engine->observeValueForKeyPath(keyPath, old, true);
    });
    {
        std::lock_guard lock(m_mutex);
        m_playerObservation = token;
    }
    bindVideoToPlayer(newPlayer);
    // The initial values of the two observations that ask for them.
    observeValueForKeyPath("externalPlaybackActive", pf::Value(), false);
    observeValueForKeyPath("currentItem", pf::Value(), false);
}

void GVAVPlayer::setManifest(const std::shared_ptr<GVPlayerManifest>& newManifest)
{
    pf::NotificationCenter::Token oldObservation;
    {
        std::lock_guard lock(m_mutex);
        // The manifest's currentItem runs with m_mutex held here, so it must not call back into a
        // method that takes the lock.
        auto newItem = newManifest ? newManifest->currentItem() : nullptr;
        bool sameItem = newItem == m_currentItem || (newItem && newItem->isEqual(m_currentItem));
        // The same manifest goes on when its item differs from the current one, so setting it
        // again can bring a missed change in. Items count as the same when isEqual says so, even
        // if they are two objects.
        if (newManifest == m_manifest && sameItem)
            return;
        oldObservation = std::move(m_manifestObservation);
    }
    auto center = pf::NotificationCenter::defaultCenter();
    if (oldObservation)
        center->removeObserver(oldObservation);
    _postNotificationName(GVAVPlayerNotification_ManifestWillChange);
    {
        std::lock_guard lock(m_mutex);
        // Stored before the item is touched: setCurrentItem raises an exception for an item that
        // differs from the one of the stored manifest, and clearing the item works just when the
        // manifest is already null.
        m_manifest = newManifest;
    }
    _postNotificationName(GVAVPlayerNotification_ManifestDidChange);
    if (!newManifest) {
        setCurrentItem(nullptr);
        return;
    }
    std::weak_ptr<GVAVPlayer> weak = self();
    auto token = center->addObserver(
        GVPlayerManifestCurrentItemDidChange, newManifest, nullptr, [weak](const pf::Notification&) {
            if (auto engine = weak.lock())
                engine->manifestCurrentItemDidChange();
        });
    {
        std::lock_guard lock(m_mutex);
        m_manifestObservation = token;
    }
    // The completion is empty because the item arrives through the observer registered just above.
    // The order matters: a load that finishes at once would otherwise announce its item to nobody.
    newManifest->load([] {});
}

void GVAVPlayer::manifestCurrentItemDidChange()
{
    if (auto held = manifest())
        setCurrentItem(held->currentItem());
}

void GVAVPlayer::setCurrentItem(const std::shared_ptr<GVPlayerItem>& item)
{
    auto held = manifest();
    // While a manifest is set, it alone chooses the item. Passing the manifest's own item, or an
    // equal one, is accepted; anything else raises before the state is changed.
    if (held) {
        auto manifestItem = held->currentItem();
        if (item != manifestItem && !(item && item->isEqual(manifestItem)))
            pf::Exception::raise(pf::InternalInconsistencyException,
                "You can not set a current item if a manifest is set!", { { "file", "GVAVPlayer" } });
    }
    auto old = currentItem();
    GVLogCategoryPlayer.log("setCurrentItem: %@, old: %@", item ? item->description() : pf::String("(null)"),
        old ? old->description() : pf::String("(null)"));
    if (item == old || (item && item->isEqual(old)))
        return;
    auto engine = self();
    perform([engine, item] {
        // Read again on the player queue, since another change may have gone through after the
        // test above; the notification then names the item that is really being replaced.
        auto previous = engine->currentItem();
        pf::Dictionary change;
        if (previous)
            change.set(GVAVPlayerNotificationKey_OldMediaItem, boxed(previous));
        if (item)
            change.set(GVAVPlayerNotificationKey_NewMediaItem, boxed(item));
        engine->_postNotificationName(GVAVPlayerNotification_MediaItemWillChange, change);
        {
            // The item and its counter change under one lock. periodicReading takes both together,
            // so a tick can tell later that its item is out of date.
            std::lock_guard lock(engine->m_mutex);
            engine->m_currentItem = item;
            engine->m_currentItemChanges.fetch_add(1, std::memory_order_release);
        }
        // The platform item is rebuilt before the change is announced, so observers of
        // MediaItemDidChange find the new one in place.
        engine->_updatePlayerForCurrentItem();
        engine->_postNotificationName(GVAVPlayerNotification_MediaItemDidChange, change);
        engine->sendToDelegateOnMain(
            [&](GVAVPlayerDelegate& target) { target.playerCurrentManifestItemChanged(*engine, item); });
    });
}

void GVAVPlayer::setPlayerItem(const std::shared_ptr<pf::MediaPlayerItem>& item)
{
    // Stores the item without attaching it to the player; _resumeLoading does that. The old
    // observation is ended outside the lock, since stopObservingPlayerItem takes it too.
    std::shared_ptr<pf::MediaPlayerItem> held;
    {
        std::lock_guard lock(m_mutex);
        held = m_playerItem;
    }
    if (held)
        stopObservingPlayerItem(held);
    std::lock_guard lock(m_mutex);
    m_playerItem = item;
}

void GVAVPlayer::stopObservingPlayerItem(const std::shared_ptr<pf::MediaPlayerItem>& item)
{
    pf::MediaPlayerItem::ObserverToken token;
    {
        std::lock_guard lock(m_mutex);
        // Both the platform player's item change and the item's replacement end the observation: only the first
        // one does anything.
        if (!item || item != m_observedItem)
            return;
        token = std::move(m_observedItemToken);
        m_observedItem = nullptr;
    }
    // Removed outside the lock, so an observer callback that is waiting for m_mutex can finish.
    item->removeObserver(token);
}

void GVAVPlayer::observePlayerItem(const std::shared_ptr<pf::MediaPlayerItem>& item)
{
    if (!item)
        return;
    std::shared_ptr<pf::MediaPlayerItem> observed;
    {
        std::lock_guard lock(m_mutex);
        observed = m_observedItem;
    }
    // The earlier observation ends first, so at most one item feeds the engine. Passing null here
    // is harmless.
    stopObservingPlayerItem(observed);
    std::weak_ptr<GVAVPlayer> weak = self();
    std::weak_ptr<pf::MediaPlayerItem> weakItem = item;
    auto token = item->addObserver([weak, weakItem](const pf::String& keyPath, const pf::Value& old) {
        auto engine = weak.lock();
        auto observed = weakItem.lock();
        if (!engine || !observed)
            return;
        {
            // Drops a late callback from an item that has been replaced. It also drops one that
            // comes before m_observedItem is stored below; the caller reads the current values by
            // hand afterwards, so that loss is made good.
            std::lock_guard lock(engine->m_mutex);
            if (engine->m_observedItem != observed)
                return;
        }
        engine->observeValueForKeyPath(keyPath, old, true);
    });
    std::lock_guard lock(m_mutex);
    m_observedItem = item;
    m_observedItemToken = token;
}

void GVAVPlayer::_updatePlayerForCurrentItem()
{
    GVLogCategoryPlayer.log("updatePlayerForCurrentItem");
    // Clears the mark of a seek made for the earlier item. While it is set, a new position is
    // stored without a seek and periodic ticks are dropped, and the new item would be stuck with
    // both.
    setIsUpdatingCurrentTime(false);
    // LoadUnknown keeps the rate at 0 until the new item reports that it is ready.
    setLoadState(LoadUnknown);
    removePeriodicTimeObservers();
    auto item = currentItem();
    auto player = this->player();
    if (item) {
        if (player) {
            player->setAllowsExternalPlayback(item->isVideo());
            player->setUsesExternalPlaybackWhileExternalScreenIsActive(item->isVideo());
        }
        // Takes up where the item was left. The platform item made below isn't ready yet, so
        // handleStatusChange seeks it to this position once it turns ReadyToPlay.
        setCurrentTime(item->playhead());
        auto platformItem = pf::MediaPlayerItem::create(item->asset());
        // This algorithm keeps speech at its natural pitch when the rate isn't 1.
        platformItem->setAudioTimePitchAlgorithm(pf::TimePitchAlgorithmTimeDomain);
        platformItem->setCanUseExtendedReadAhead(true);
        platformItem->setLikelyToKeepUpTrigger(1);
        setPlayerItem(platformItem);
        addPeriodicTimeObservers();
        // An item that can't be played stops a running request to play: the user is told and the
        // state goes to Paused, so the engine doesn't wait for data that won't come.
        if (!item->isPlayable() && isPlaybackRequested()) {
            mainThread([item] { item->notifyUserIsNotPlayable(); });
            pause();
        }
    } else {
        setPlayerItem(nullptr);
        clearAutoStop();
        pause();
    }
    // Attaches the new platform item when playing or prerolling. When paused, an item stays
    // detached and loads nothing until it is wanted.
    _updateLoadingState();
    updateRateForCurrentState();
    updateNowPlayingDurationSnapshot();
    updateVideoView();
}

void GVAVPlayer::observeValueForKeyPath(const pf::String& keyPath, const pf::Value& oldValue, bool hasOldValue)
{
    auto player = this->player();
    if (!player)
        return;
    auto platformItem = player->currentItem();
    if (keyPath == "currentItem") {
        GVLogCategoryPlayer.log(
            "currentItem changed: %@", platformItem ? platformItem->description() : pf::String("(null)"));
        // The item that has just left the player is unobserved here; without an old value there is
        // nothing to release.
        if (hasOldValue && oldValue.isObject())
            stopObservingPlayerItem(oldValue.objectAs<pf::MediaPlayerItem>());
        if (auto target = delegate())
            target->playerCurrentItemChanged(*this);
        if (!platformItem)
            return;
        updateTimeObservers();
        observePlayerItem(platformItem);
        handleStatusChange(pf::Value(), false);
        // Observation reports changes only, so the values the item already has are replayed by
        // hand. Status was handled just above; here its present value is passed as the old one
        // too, and handleStatusChange ignores it as unchanged.
        for (const char* key : { "status", "playbackLikelyToKeepUp", "playbackBufferEmpty", "loadedTimeRanges",
                 "tracks", "presentationSize" }) {
            if (std::string_view(key) == "status")
                handleStatusChange(static_cast<int64_t>(platformItem->status()), true);
            else
                observeValueForKeyPath(key, pf::Value(), false);
        }
        auto asset = platformItem->asset();
        std::weak_ptr<GVAVPlayer> weak = self();
        // The duration may arrive long after the item, so the callback holds the engine weakly.
        asset->loadValuesAsynchronously({ "duration" }, [weak] {
            if (auto engine = weak.lock())
                engine->_durationAvailable();
        });
        return;
    }
    if (keyPath == "rate") {
        std::weak_ptr<GVAVPlayer> weak = self();
        // Put off rather than handled in place: the change may come from inside setRate, and
        // rateDidChange can call pause or play, which set the rate again.
        performAsync([weak] {
            if (auto engine = weak.lock())
                engine->rateDidChange();
        });
        return;
    }
    if (keyPath == "externalPlaybackActive") {
        updateVideoViewIfNeeded();
        _postNotificationName(GVAVPlayerNotification_WavryActiveDidChange);
        return;
    }
    if (keyPath == "pictureInPicturePossible") {
        _postNotificationName(GVAVPlayerNotification_PictureInPicturePossibleChanged);
        return;
    }
    if (keyPath == "status") {
        if (platformItem)
            handleStatusChange(oldValue, hasOldValue);
        return;
    }
    if (!platformItem)
        return;
    if (keyPath == "playbackBufferEmpty") {
        bool empty = platformItem->isPlaybackBufferEmpty();
        GVLogCategoryPlayer.log("playbackBufferEmpty: %d", static_cast<int32_t>(empty));
        // An empty buffer counts as a stall just when playback isn't running, so a passing report
        // during playback doesn't set the rate to 0.
        if (empty && !isPlaybackActive())
            setLoadState(LoadStalled);
    } else if (keyPath == "playbackLikelyToKeepUp") {
        if (platformItem->isPlaybackLikelyToKeepUp()) {
            GVLogCategoryPlayer.info("playbackLikelyToKeepUp -- State OK");
            setLoadState(LoadReady);
        } else if (!isPlaybackActive()) {
            GVLogCategoryPlayer.info("playbackLikelyToKeepUp -- State Stall");
            setLoadState(LoadStalled);
        }
    } else if (keyPath == "loadedTimeRanges") {
        GVLogCategoryPlayer.info("loadedTimeRanges did change");
        _postNotificationName(GVAVPlayerNotification_LoadedDurationDidChange);
        if (auto target = delegate())
            target->playerLoadedDurationChanged(*this);
        // Loaded ranges can lift a stall and do nothing else; in other load states the method ends
        // after the notification.
        if (loadState() != LoadStalled)
            return;
        auto item = currentItem();
        double playhead = std::floor(item ? item->playhead() : 0);
        for (const auto& range : platformItem->loadedTimeRanges()) {
            double start = std::floor(range.start.seconds());
            double length = std::floor(range.duration.seconds());
            double end = start + length;
            // Whole seconds are compared, and more than 30 of them must lie ahead of the playhead.
            // At playhead 100, a range from 90 lasting 50 ends at 140 and leaves 40, enough to
            // resume; one lasting 40 ends at 130, leaves exactly 30 and isn't.
            if (start <= playhead && playhead <= end && end - playhead > 30) {
                GVLogCategoryPlayer.log("Found resumable time range: playhead %f, start %f, duration %f, end %f",
                    playhead, start, length, end);
                setLoadState(LoadReady);
                break;
            }
            GVLogCategoryPlayer.log(
                "Time range not resumable: playhead %f, start %f, duration %f, end %f", playhead, start, length, end);
        }
    } else if (keyPath == "tracks") {
        _tracksDidLoad();
    } else if (keyPath == "presentationSize") {
        _postNotificationName(GVAVPlayerNotification_MediaItemPresentationSizeDidChange);
    }
}

void GVAVPlayer::handleStatusChange(const pf::Value& oldValue, bool hasOldValue)
{
    auto player = this->player();
    auto platformItem = player ? player->currentItem() : nullptr;
    if (!platformItem)
        return;
    auto status = static_cast<int64_t>(platformItem->status());
    // The same status can be reported twice, by the observation and by the replay after an item
    // change. Acting on both would seek twice or report one failure twice.
    if (hasOldValue && !oldValue.isNoneOrNull() && oldValue.int64Value() == status) {
        GVLogCategoryPlayer.log("ignoring item status KVO because it is unchanged: %ld", status);
        return;
    }
    int64_t old = hasOldValue && !oldValue.isNoneOrNull() ? oldValue.int64Value() : -1;
    GVLogCategoryPlayer.log("item status changed from: %ld to: %ld", old, status);
    pf::Dictionary userInfo;
    if (hasOldValue && !oldValue.isNoneOrNull())
        userInfo.set(GVAVPlayerNotificationKey_ChangeOld, oldValue);
    _postNotificationName(GVAVPlayerNotification_MediaItemStatusDidChange, userInfo);
    switch (platformItem->status()) {
    case pf::PlayerItemStatus::Failed: {
        auto error = platformItem->error();
        setLoadState(LoadUnknown);
        // When media services were reset, resetPlayer rebuilds the player. The state is left at
        // PlaybackRequested for that case, so playback can go on afterwards; other failures pause.
        if (!error || error->code() != pf::MediaService::MediaServicesWereReset) {
            std::weak_ptr<GVAVPlayer> weak = self();
            performAsync([weak] {
                if (auto engine = weak.lock())
                    engine->pause();
            });
        }
        if (auto target = delegate())
            target->playerErrorDidOccur(*this, error);
        _postNotificationName(GVAVPlayerNotification_ErrorDidOccur,
            { { GVAVPlayerNotificationKey_Error, pf::Value(std::make_shared<pf::BoxedError>(error)) } });
        break;
    }
    case pf::PlayerItemStatus::ReadyToPlay: {
        std::weak_ptr<GVAVPlayer> weak = self();
        // The item is moved to the stored playhead first, and just then does the load state turn
        // ready. The other way round, a moment of sound from the wrong place could be heard.
        _updatePlayerToCurrentTime([weak] {
            auto engine = weak.lock();
            // A stall noticed during the seek stands; the buffer reports will lift it.
            if (engine && engine->loadState() != LoadStalled)
                engine->setLoadState(LoadReady);
        });
        break;
    }
    case pf::PlayerItemStatus::Unknown:
        setLoadState(LoadUnknown);
        break;
    }
}

void GVAVPlayer::rateDidChange()
{
    auto player = this->player();
    float current = player ? player->rate() : 0;
    GVLogCategoryPlayer.log("rate changed: %f", current);
    if (current == 0) {
        auto platformItem = playerItem();
        bool ready = platformItem && platformItem->status() == pf::PlayerItemStatus::ReadyToPlay;
        // A rate of 0 that is explained by neither a stall, the end of the item nor an
        // interruption is taken as a pause made outside the engine, and the state follows it. In
        // the explained cases the state stays, so playback can resume.
        if (ready && !isStalled() && !isAtEnd() && !wasInterrupted()) {
            pause();
        } else {
            GVLogCategoryPlayer.log("rate change to 0 did not result in a pause.  isStalled: %d, isAtEnd: %d, "
                                    "wasInterrupted: %d",
                static_cast<int32_t>(isStalled()), static_cast<int32_t>(isAtEnd()),
                static_cast<int32_t>(wasInterrupted()));
        }
    } else {
        // The mirror case: the player is moving although the state says Paused, so the state
        // follows with play. A moving player also shows that enough data is loaded, hence
        // LoadReady.
        if (state() == Paused)
            play();
        setLoadState(LoadReady);
    }
    _postNotificationName(GVAVPlayerNotification_RateChanged);
    updateNowPlayingDurationSnapshot();
}

void GVAVPlayer::_durationAvailable()
{
    GVLogCategoryPlayer.log("_durationAvailable");
    if (auto target = delegate()) {
        target->playerMediaTypeAvailable(*this);
        target->playerDurationAvailable(*this);
    }
    _postNotificationName(GVAVPlayerNotification_DurationAvailable);
}

void GVAVPlayer::_tracksDidLoad()
{
    auto item = currentItem();
    auto platformItem = playerItem();
    // Video items keep their tracks. For others, enabled video tracks are switched off, so the
    // picture isn't decoded for something that is just listened to.
    if (!platformItem || (item && item->isVideo()))
        return;
    for (const auto& track : platformItem->tracks()) {
        if (track->assetTrack()->mediaType() == pf::MediaTypeVideo && track->isEnabled()) {
            GVLogCategoryPlayer.log("Disabling Video Track");
            track->setEnabled(false);
        }
    }
}

void GVAVPlayer::playerItemDidReachEnd(const pf::Notification& notification)
{
    auto player = this->player();
    // The notification is observed for all senders, so items of other players in the process are
    // filtered out here.
    if (!player || !notification.object() || notification.object() != player->currentItem())
        return;
    int32_t repeats = loops();
    // 0 means play once, a positive count goes down with each replay, and a negative one repeats
    // without end. With 2, the item starts over twice and its third end is reported.
    if (repeats == 0) {
        // Dragging the playhead to the end is not taken as finishing the item.
        if (!scrubbing())
            sendItemEndedNotification();
        return;
    }
    setCurrentTime(0);
    if (repeats > 0)
        m_loops = repeats - 1;
}

void GVAVPlayer::sendItemEndedNotification()
{
    GVLogCategoryPlayer.log("sendItemEndedNotification");
    // Sends a last tick that stands exactly at the duration and is marked finished, before the
    // delegate hears of the end and the manifest moves on.
    sendPeriodicTimeEvent(duration(), duration(), true);
    if (auto target = delegate())
        target->playerCurrentItemEnded(*this);
    nextMediaItem();
}

void GVAVPlayer::_failedToPlayToEndNotification(const pf::Notification& notification)
{
    auto player = this->player();
    // As with the normal end, failures of other players' items are ignored.
    if (!player || !notification.object() || notification.object() != player->currentItem())
        return;
    pause();
    const pf::Value& error = notification.userInfo()[pf::PlayerItemFailedToPlayToEndTimeErrorKey];
    pf::Dictionary userInfo;
    if (!error.isNone())
        userInfo.set(GVAVPlayerNotificationKey_Error, error);
    _postNotificationName(GVAVPlayerNotification_ErrorDidOccur, userInfo);
}

void GVAVPlayer::_playerStalled()
{
    setLoadState(LoadStalled);
}

void GVAVPlayer::nextMediaItem()
{
    auto engine = self();
    perform([engine] {
        GVLogCategoryPlayer.log("nextMediaItem");
        if (auto held = engine->manifest())
            held->next();
        // Mode 3 stops at the end of an item. It is enforced after the manifest has moved, so the
        // player pauses with the following item already chosen. A skip by the user counts as well,
        // since it comes the same way.
        engine->enforceAutoStopForMode(3);
    });
}

void GVAVPlayer::previousMediaItem()
{
    auto engine = self();
    perform([engine] {
        GVLogCategoryPlayer.log("previousMediaItem");
        if (auto held = engine->manifest())
            held->previous();
    });
}

void GVAVPlayer::resetPlayer()
{
    GVLogCategoryPlayer.log("resetPlayer!");
    auto engine = self();
    perform([engine] {
        engine->_postNotificationName(GVAVPlayerNotification_MediaServicesWillReset);
        // The dead player is let go before the item is reset, and both before a new player is
        // made, so nothing built for the old one is carried over.
        engine->setPlayer(nullptr);
        if (auto item = engine->currentItem())
            item->reset();
        engine->_createPlayer();
        engine->_updatePlayerForCurrentItem();
        // Goes back one second, so from 42 to 41, and the listener hears a little again after the
        // gap.
        engine->setCurrentTime(engine->currentTime() - 1);
        engine->_updateLoadingState();
        engine->_postNotificationName(GVAVPlayerNotification_MediaServicesDidReset);
    });
}

// Rates, speeds, scanning and seek stepping.

float GVAVPlayer::rateForPlaybackSpeed(uint64_t speed)
{
    // The numbers don't follow the rates: from slow to fast the speeds are 1, 0, 4, 2, 3. An
    // unknown number plays at normal speed.
    switch (speed) {
    case 1:
        return 0.5f;
    case 2:
        return 1.5f;
    case 3:
        return 2.0f;
    case 4:
        return 1.25f;
    default:
        return 1.0f;
    }
}

uint64_t GVAVPlayer::playbackSpeedForRate(float rate)
{
    // Picks a near speed by thresholds: 0.75 gives 1, 1.2 gives 0, 1.25 gives 4, 1.5 gives 2 and
    // 1.8 gives 3. The odd limits lie one float step below 1.25 and 1.5, so those exact rates land
    // on their own speeds.
    if (rate <= 0.75f)
        return 1;
    if (rate < 1.2499999f)
        return 0;
    if (rate < 1.4999999f)
        return 4;
    if (rate <= 1.75f)
        return 2;
    return 3;
}

uint64_t GVAVPlayer::incrementPlaybackSpeed(uint64_t speed)
{
    // Indexed by the present speed. From 1 it goes to 1.5, then 2, then round to 0.5 and back to
    // 1; 1.25 goes to 2. Unknown speeds go to normal.
    static constexpr uint64_t up[] = { 2, 0, 3, 1, 3 };
    return speed <= 4 ? up[speed] : 0;
}

uint64_t GVAVPlayer::decrementPlaybackSpeed(uint64_t speed)
{
    // The way down from 1 is 0.5, round to 2, then 1.5 and 1; 1.25 goes to 1. Neither table leads
    // to speed 4, so 1.25 has to be chosen directly.
    static constexpr uint64_t down[] = { 1, 3, 0, 2, 0 };
    return speed <= 4 ? down[speed] : 2;
}

void GVAVPlayer::setPlaybackSpeed(uint64_t speed)
{
    uint64_t previous = m_playbackSpeed.exchange(speed);
    // The cap keeps the cast to a signed number from turning negative for very large speeds.
    pf::UserDefaults::standard()->setInteger(
        static_cast<int64_t>(std::min<uint64_t>(speed, std::numeric_limits<int64_t>::max())),
        GVAVPlayerPlaybackSpeedUserDefaultKey);
    // Choosing a speed while interrupted is taken as a wish to go on, so it plays; setState then
    // clears the flag.
    if (wasInterrupted()) {
        play();
    } else {
        updateRateForCurrentState();
        // While paused the rate stays 0 and no rate change would refresh the now-playing record,
        // so its default rate is updated here.
        if (previous != speed && state() == Paused)
            updateNowPlayingDurationSnapshot();
    }
    _postNotificationName(GVAVPlayerNotification_PlaybackSpeedChanged);
}

float GVAVPlayer::rate() const
{
    auto player = this->player();
    return player ? player->rate() : 0;
}

void GVAVPlayer::setRate(float requested)
{
    float newRate = requested;
    // A scan wins over a seek, and a forward seek over the requested rate. A backward seek uses
    // the requested rate, as its movement comes from the timer's jumps.
    if (isScanning())
        newRate = scanRate();
    else if (isSeeking() && m_seekForward.load())
        newRate = static_cast<float>(GVAVPlayerForwardSeekRate);
    auto player = this->player();
    // Setting the same rate again is skipped, which saves a needless call and log line for the
    // many updates that change nothing.
    if (!player || player->rate() == newRate)
        return;
    GVLogCategoryPlayer.log("setRate: %f, old: %f", newRate, player->rate());
    player->setRate(newRate);
}

void GVAVPlayer::scanWithRate(float scan)
{
    // The scan rate is stored first, because the update below reaches setRate, which reads it.
    // Sound is muted while scanning, and a rate of 0 brings the full volume back.
    setScanRate(scan);
    updateRateForCurrentState();
    if (auto player = this->player())
        player->setVolume(scan != 0 ? 0.0f : 1.0f);
}

void GVAVPlayer::startSeek(bool forward)
{
    cancelFadeOut();
    // Ends an earlier seek and starts playing, so a held seek works from a paused player too. It
    // has to come before the direction is stored and the timer made.
    endSeek();
    m_seekForward = forward;
    std::weak_ptr<GVAVPlayer> weak = self();
    auto timer = pf::dispatch::RunLoopTimer::scheduledTimer(GVAVPlayerSeekStepInterval, true, [weak](auto&) {
        if (auto engine = weak.lock())
            engine->onSeekTimer();
    });
    {
        std::lock_guard lock(m_mutex);
        m_seekTimer = timer;
    }
    // After the timer is stored, since isSeeking goes by the timer. Backward plays at rate 1
    // between jumps.
    setRate(static_cast<float>(forward ? GVAVPlayerForwardSeekRate : GVAVPlayerBackwardSeekRate));
    updateNowPlayingDurationSnapshot();
}

void GVAVPlayer::onSeekTimer()
{
    if (m_seekForward.load())
        setCurrentTime(currentTime() + GVAVPlayerSeekStepInSeconds);
    else
        setCurrentTime(std::max(currentTime() - GVAVPlayerSeekStepInSeconds, 0.0));
}

void GVAVPlayer::endSeek()
{
    cancelSeek();
    play();
    updateNowPlayingDurationSnapshot();
}

void GVAVPlayer::cancelSeek()
{
    std::shared_ptr<pf::dispatch::RunLoopTimer> timer;
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_seekTimer);
    }
    if (timer)
        timer->invalidate();
}

bool GVAVPlayer::isSeeking() const
{
    std::lock_guard lock(m_mutex);
    // The timer is the seek's state; there is no separate flag to keep in step with it.
    return m_seekTimer != nullptr;
}

// Time, seeking and time observers.

void GVAVPlayer::setCurrentTimeFromRemlink(double seconds, bool fromRemote)
{
    GVLogCategoryPlayer.log("setCurrentTime %f", seconds);
    // No position is not a position: it would poison every later comparison.
    if (std::isnan(seconds))
        return;
    double target = seconds;
    // The duration bounds the target just when the asset has loaded it. Before that the value
    // isn't known, and clamping to it could throw a saved position away.
    if (target < 0)
        target = 0;
    else if (isDurationReady() && target > duration())
        target = duration();
    // Beyond nanoseconds a media time cannot carry the position; this also catches +infinity.
    if (target > largestPlayhead)
        target = largestPlayhead;
    // Posted before the value is stored, so a reader can still find the old position. The new one
    // travels as a float and is less exact than the stored double.
    _postNotificationName(GVAVPlayerNotification_PlayerHeadWillChange,
        { { GVAVPlayerNotificationKey_NewPlayheadTime, static_cast<float>(target) } });
    bool inFlight;
    {
        // Value, generation and flag change as one step. The new generation makes
        // writePlayheadUnlessMoved refuse a tick read before this request, which would otherwise
        // put the old position back.
        std::lock_guard lock(m_playheadMutex);
        m_currentTime = target;
        ++m_playheadGeneration;
        inFlight = m_isUpdatingCurrentTime.exchange(true);
    }
    if (inFlight)
        return; // the seek in flight picks the new value up
    std::weak_ptr<GVAVPlayer> weak = self();
    _updatePlayerToCurrentTime([weak, fromRemote] {
        auto engine = weak.lock();
        // A jump from a remote control while interrupted restarts playback, but only after the
        // seek, so it starts at the new place.
        if (engine && fromRemote && engine->wasInterrupted() && !engine->isPlaybackActive())
            engine->play();
    });
}

void GVAVPlayer::_updatePlayerToCurrentTime(std::function<void()> completion)
{
    double target = currentTime();
    auto platformItem = playerItem();
    // A seek needs a ready item and a gap above half a second. With the player at 100.3 and a
    // target of 100 there is none, and the request counts as done at once; with an item that isn't
    // ready, ReadyToPlay brings the method back.
    if (platformItem && platformItem->status() == pf::PlayerItemStatus::ReadyToPlay
        && std::fabs(platformItem->currentTime().seconds() - target) > 0.5) {
        GVLogCategoryPlayer.log("_updatePlayerToTime: %f currentTime: %f", target, currentTime());
        uint64_t number = ++m_ruleSeekNumber;
        std::weak_ptr<GVAVPlayer> weak = self();
        auto zero = pf::MediaTime::zero();
        platformItem->seekToTime(mediaTime(target), zero, zero, [weak, target, number, completion](bool finished) {
            auto engine = weak.lock();
            if (!engine)
                return;
            if (finished)
                GVLogCategoryPlayer.log("_updatePlayerToTime: %f Finished %d", target, 1);
            // A seek cancelled by one outside this rule (resuming a paused load) would otherwise leave the flag set
            // for good; one cancelled by a newer seek of the rule leaves it to that one.
            if (finished || number == engine->m_ruleSeekNumber.load())
                engine->_updatePlayerTimeCompleted(target, completion);
        });
        return;
    }
    _updatePlayerTimeCompleted(target, std::move(completion));
}

void GVAVPlayer::_updatePlayerTimeCompleted(double seconds, std::function<void()> completion)
{
    auto platformItem = playerItem();
    GVLogCategoryPlayer.log("_updatePlayerTimeCompleted set time %f, currentTime %f, playerTime: %f", seconds,
        currentTime(), platformItem ? platformItem->currentTime().seconds() : 0.0);
    bool caughtUp;
    {
        // Checked and cleared together: a request that finds the flag still set leaves its seek to this one.
        std::lock_guard lock(m_playheadMutex);
        // Tells whether the position asked for is still the one just reached. If a seek to 100
        // ends after the user has dragged on to 130, the gap is 30, the flag stays set and another
        // seek follows.
        caughtUp = std::fabs(m_currentTime.load() - seconds) < 1;
        if (caughtUp)
            m_isUpdatingCurrentTime = false;
    }
    if (!caughtUp) {
        std::weak_ptr<GVAVPlayer> weak = self();
        // The half second lets a fast series of requests gather, so a drag leads to a few seeks
        // instead of one per movement.
        playerQueue()->after(0.5, [weak, completion] {
            if (auto engine = weak.lock())
                engine->_updatePlayerToCurrentTime(completion);
        });
        return;
    }
    // A jump can pass chapter starts without crossing them in playback, so the boundary before the
    // new position is triggered by hand.
    forceTriggerTimeObserverAt(seconds);
    updateNowPlayingDurationSnapshot();
    // The regular tick is silent while the rate is 0, so listeners get the new position from here.
    // The flag is cleared by now; set, it would suppress the event.
    if (!isPlaybackActive())
        sendPeriodicTimeEvent(seconds, duration(), false);
    if (completion)
        completion();
}

double GVAVPlayer::duration() const
{
    auto item = currentItem();
    return item ? item->duration() : 0;
}

bool GVAVPlayer::isDurationReady() const
{
    auto item = currentItem();
    if (!item)
        return false;
    // Kept for the life of the process, so the frequent callers don't build the string again.
    static const pf::String* const key = new pf::String("duration");
    return item->asset()->statusOfValueForKey(*key) == pf::KeyValueStatus::Loaded;
}

double GVAVPlayer::loadedDuration() const
{
    auto player = this->player();
    auto platformItem = player ? player->currentItem() : nullptr;
    if (!platformItem)
        return 0;
    double largest = 0;
    // Gives the furthest loaded point, not the amount loaded: with 0 to 30 and 100 to 130 loaded,
    // the answer is 130.
    for (const auto& range : platformItem->loadedTimeRanges())
        largest = std::max(largest, range.end().seconds());
    return largest;
}

void GVAVPlayer::addPeriodicTimeObservers()
{
    auto player = this->player();
    if (!player)
        return;
    std::weak_ptr<GVAVPlayer> weak = self();
    std::lock_guard lock(m_mutex);
    // The stored token shows that the observer exists, so calling this twice doesn't double the
    // ticks.
    if (!m_periodicTimeObserver) {
        m_periodicTimeObserver = player->addPeriodicTimeObserver(
            pf::MediaTime::make(1, 1), pf::dispatch::Queue::main(), [weak](const pf::MediaTime& time) {
                auto engine = weak.lock();
                if (!engine)
                    return;
                // The values needed for the tick are taken at once and handed on, so the lock
                // isn't taken again for each of them.
                auto reading = engine->periodicReading();
                if (reading.rate == 0)
                    return;
                // Taken before engine is moved from, since the pointer is empty afterwards; sender
                // then keeps the object alive during the call.
                GVAVPlayer& player = *engine;
                // Held on as the notification's object.
                pf::ObjectRef sender = std::move(engine);
                player.sendPeriodicTimeEvent(time.seconds(), reading.duration, false, reading, sender);
            });
    }
    if (!m_nowPlayingInfoPeriodicTimeObserver) {
        m_nowPlayingInfoPeriodicTimeObserver = player->addPeriodicTimeObserver(
            pf::MediaTime::make(10, 1), pf::dispatch::Queue::main(), [weak](const pf::MediaTime& time) {
                auto engine = weak.lock();
                if (!engine)
                    return;
                if (engine->isPlaybackActive()) {
                    // Flag and generation are read before the write, so a position asked for in
                    // between isn't overwritten by the clock.
                    auto playhead = engine->readPlayhead();
                    if (!playhead.updating && engine->writePlayheadUnlessMoved(time.seconds(), playhead.generation)) {
                        if (auto item = engine->currentItem())
                            item->setPlayhead(time.seconds());
                    }
                }
                engine->updateNowPlayingDurationSnapshot();
            });
    }
}

GVAVPlayer::PeriodicReading GVAVPlayer::periodicReading() const
{
    PeriodicReading reading;
    std::shared_ptr<GVPlayerItem> item;
    {
        std::lock_guard lock(m_mutex);
        // Rate, item, counter and delegate come from one moment under the lock. The item's
        // duration is asked for after it, as that call leaves the player. At rate 0 the rest is
        // left empty, and the tick callback ends there.
        reading.rate = m_player ? m_player->rate() : 0;
        if (reading.rate == 0)
            return reading;
        reading.item = m_currentItem;
        reading.itemChanges = m_currentItemChanges.load(std::memory_order_relaxed);
        reading.delegate = m_delegate.lock();
    }
    reading.duration = reading.item ? reading.item->duration() : 0;
    return reading;
}

void GVAVPlayer::removePeriodicTimeObservers()
{
    std::shared_ptr<pf::MediaPlayer> player;
    pf::MediaPlayer::TimeObserverToken periodic, nowPlaying;
    {
        // The tokens are cleared together with reading the player, so addPeriodicTimeObservers can
        // install new ones at once. Without a player they are simply dropped.
        std::lock_guard lock(m_mutex);
        player = m_player;
        periodic = std::move(m_periodicTimeObserver);
        nowPlaying = std::move(m_nowPlayingInfoPeriodicTimeObserver);
    }
    if (!player)
        return;
    if (periodic)
        player->removeTimeObserver(periodic);
    if (nowPlaying)
        player->removeTimeObserver(nowPlaying);
}

void GVAVPlayer::sendPeriodicTimeEvent(double elapsed, double itemDuration, bool finished)
{
    PeriodicReading reading;
    reading.delegate = delegate();
    sendPeriodicTimeEvent(elapsed, itemDuration, finished, reading, nullptr);
}

void GVAVPlayer::sendPeriodicTimeEvent(
    double elapsed, double itemDuration, bool finished, const PeriodicReading& reading, const pf::ObjectRef& sender)
{
    // Read before the delegate is called, for the check further down. During a seek the tick is
    // dropped, since it would show the position being left.
    auto playhead = readPlayhead();
    if (playhead.updating)
        return;
    // Once a second while playing: the player's own time is read only when the line is logged.
    GVLogCategoryPlayer.info("sendPeriodicTimeEvent: %f duration: %f, playerTime: %f, storedTime: %f", elapsed,
        itemDuration, pf::Lazy([this] {
            auto platformItem = playerItem();
            return platformItem ? platformItem->currentTime().seconds() : 0.0;
        }),
        currentTime());
    if (reading.delegate)
        reading.delegate->playerPeriodicUpdate(*this, elapsed, itemDuration, finished);
    // Compares with the stop time plus 2 seconds: for a stop at 300, the tick at 302 is the first
    // to count. In other modes enforceAutoStopForMode returns without effect.
    if (elapsed - 2 >= autoStopMediaTime())
        enforceAutoStopForMode(4);
    // The delegate, or another thread, may have asked for a position since the flag was read.
    if (writePlayheadUnlessMoved(elapsed, playhead.generation)) {
        // The item read with the rate, unless the delegate or the auto-stop has changed it since.
        auto item = reading.itemChanges == m_currentItemChanges.load(std::memory_order_acquire) ? reading.item
                                                                                                : currentItem();
        if (item)
            item->setPlayhead(elapsed);
    }
    // Made once, because this runs each second of playback.
    static const pf::String periodicUpdate(GVAVPlayerNotification_PeriodicUpdate);
    // With a sender at hand on the main thread, the post goes out directly and needs no new shared
    // pointer.
    if (sender && Thread_GVAVPlayer::gv_isMain())
        pf::NotificationCenter::defaultCenterReference().post(periodicUpdate, sender);
    else
        _postNotificationName(periodicUpdate);
}

GVAVPlayer::PlayheadReading GVAVPlayer::readPlayhead() const
{
    std::lock_guard lock(m_playheadMutex);
    // The generation is to be passed on to writePlayheadUnlessMoved; read under the same lock as
    // the flag, the two fit together.
    return { m_isUpdatingCurrentTime.load(), m_playheadGeneration };
}

bool GVAVPlayer::writePlayheadUnlessMoved(double seconds, uint64_t generation)
{
    std::lock_guard lock(m_playheadMutex);
    // If the reading carried generation 7 and a request has since made it 8, the clock's value is
    // dropped. The flag is tested as well, since a seek in flight owns the playhead.
    if (generation != m_playheadGeneration || m_isUpdatingCurrentTime.load())
        return false;
    m_currentTime = seconds;
    return true;
}

void GVAVPlayer::addTimeObserver(double seconds)
{
    if (seconds < 0)
        return;
    addCMTimeObserver(mediaTime(seconds));
}

void GVAVPlayer::removeTimeObserver(double seconds)
{
    removeCMTimeObserver(mediaTime(seconds));
}

void GVAVPlayer::addCMTimeObserver(const pf::MediaTime& time)
{
    if (!time.isValid())
        return;
    // Records the time and raises the flag; the observer is installed by the next
    // updateTimeObservers. Times keep the order they were added in, and forceTriggerTimeObserverAt
    // needs them ascending.
    std::lock_guard lock(m_mutex);
    m_observingTimes.push_back(time);
    m_timeObserverNeedsUpdate = true;
}

void GVAVPlayer::removeCMTimeObserver(const pf::MediaTime& time)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observingTimes, [&](const pf::MediaTime& held) { return held == time; });
}

void GVAVPlayer::clearTimeObservers()
{
    // Uninstalls the observers but keeps m_observingTimes, so they can be set up again.
    // removeAllTimeObservers forgets the times as well.
    std::shared_ptr<pf::MediaPlayer> player;
    std::vector<pf::MediaPlayer::TimeObserverToken> tokens;
    {
        std::lock_guard lock(m_mutex);
        player = m_player;
        tokens = std::move(m_timeObservers);
        m_timeObservers.clear();
    }
    if (!player)
        return;
    for (const auto& token : tokens)
        player->removeTimeObserver(token);
}

void GVAVPlayer::removeAllTimeObservers()
{
    clearTimeObservers();
    std::lock_guard lock(m_mutex);
    m_observingTimes.clear();
}

void GVAVPlayer::updateTimeObservers()
{
    _assertPlayerThread();
    std::vector<pf::MediaTime> times;
    {
        std::lock_guard lock(m_mutex);
        // This is called at each start of playback, and the flag spares a rebuild when the times
        // haven't changed.
        if (!m_timeObserverNeedsUpdate)
            return;
        times = m_observingTimes;
    }
    clearTimeObservers();
    for (const auto& time : times)
        setupTimeObserver(time);
    {
        std::lock_guard lock(m_mutex);
        m_timeObserverNeedsUpdate = false;
    }
    // A boundary fires when playback crosses it. One that already lies behind the playhead
    // wouldn't, so the latest passed is triggered here and the present chapter becomes known.
    forceTriggerTimeObserverAt(currentTime());
}

void GVAVPlayer::setupTimeObserver(const pf::MediaTime& time)
{
    _assertPlayerThread();
    GVLogCategoryPlayer.info("add BoundaryTimeObserver timeValue %@", time.description());
    auto player = this->player();
    if (!player)
        return;
    // A strong pointer: the engine holds the platform player, whose callback holds the engine.
    // clearTimeObservers breaks that ring, so it has to run before the engine can be freed.
    auto engine = self();
    auto token = player->addBoundaryTimeObserver(
        { time }, pf::dispatch::Queue::main(), [engine, time] { engine->triggerTimeObserverAt(time); });
    std::lock_guard lock(m_mutex);
    m_timeObservers.push_back(token);
}

void GVAVPlayer::triggerTimeObserverAt(const pf::MediaTime& time)
{
    double seconds = time.seconds();
    // The chapter is brought up to date first, so observers and the delegate find the new index
    // when they are called.
    setupChapterAtTime(seconds);
    _postNotificationName(GVAVPlayerNotification_DidCrossTimeBoundry);
    if (auto target = delegate()) {
        GVLogCategoryPlayer.info("triggerTimeObserver %f", seconds);
        target->playerCallbackForTime(*this, seconds);
    }
}

void GVAVPlayer::forceTriggerTimeObserverAt(double seconds)
{
    auto position = mediaTime(seconds);
    std::optional<pf::MediaTime> passed;
    std::optional<pf::MediaTime> exact;
    {
        std::lock_guard lock(m_mutex);
        // Finds the boundary at the position or the last one before it. With times 0, 60 and 120,
        // position 75 triggers 60, and 120 triggers 120; a position before the first triggers
        // nothing. The loop stops at the first later time, so an unsorted list could end it too
        // soon.
        for (const auto& time : m_observingTimes) {
            int order = pf::MediaTime::compare(time, position);
            if (order == 0) {
                exact = time;
                break;
            }
            if (order > 0)
                break;
            passed = time;
        }
    }
    // Called after the lock is released, as the trigger reaches the delegate and methods that take
    // m_mutex.
    if (exact)
        triggerTimeObserverAt(*exact);
    else if (passed)
        triggerTimeObserverAt(*passed);
}

std::vector<pf::MediaTime> GVAVPlayer::observingTimes() const
{
    std::lock_guard lock(m_mutex);
    return m_observingTimes;
}

size_t GVAVPlayer::installedTimeObserverCount() const
{
    std::lock_guard lock(m_mutex);
    return m_timeObservers.size();
}

// Chapters and remote navigation.

uint64_t GVAVPlayer::chapterCount()
{
    auto item = currentItem();
    return item ? item->timeChapters().size() : 0;
}

std::shared_ptr<GVPlayerChapterInfo> GVAVPlayer::currentChapter()
{
    auto item = currentItem();
    if (!item)
        return nullptr;
    auto chapters = item->timeChapters();
    uint64_t index = currentChapterIndex();
    // The stored index may not fit the present item, so one past the end gives null.
    return index < chapters.size() ? chapters[index] : nullptr;
}

void GVAVPlayer::setCurrentChapterIndex(uint64_t index)
{
    auto item = currentItem();
    if (!item)
        return;
    auto chapters = item->timeChapters();
    // Catches an index outside the list, which nextChapter and previousChapter rely on at both
    // ends.
    if (index >= chapters.size())
        return;
    // The index is set before the jump, so a stop at the end of the chapter is enforced first and
    // the metadata that follows the seek names the right chapter.
    _setChapterIndex(index);
    setCurrentTime(chapters[index]->assetTimeRange().start.seconds());
}

void GVAVPlayer::_setChapterIndex(uint64_t index)
{
    // Mode 2 stops when a chapter ends, which shows as a move to a higher index. Going back or
    // staying doesn't trigger it. The stop comes before the new index is stored.
    if (currentChapterIndex() < index)
        enforceAutoStopForMode(2);
    m_currentChapterIndex = index;
}

void GVAVPlayer::setupChapterTimeObservers()
{
    _assertPlayerThread();
    // Times of the earlier item are forgotten first, or its boundaries would fire in this one.
    removeAllTimeObservers();
    if (auto item = currentItem()) {
        for (const auto& chapter : item->chapters())
            addCMTimeObserver(chapter->assetTimeRange().start);
    }
    updateTimeObservers();
}

void GVAVPlayer::setupChapterAtTime(double seconds)
{
    // While the user drags, chapters rush by; changing the index then would set off an
    // end-of-chapter stop and a stream of metadata updates.
    if (scrubbing())
        return;
    auto item = currentItem();
    if (!item)
        return;
    auto timeChapters = item->timeChapters();
    for (const auto& chapter : item->chapters()) {
        double start = chapter->assetTimeRange().start.seconds();
        double length = chapter->assetTimeRange().duration.seconds();
        // The start has a millisecond of slack for rounded times and the end is excluded. For a
        // chapter from 60 to 120, the time 59.9995 is inside and 120 belongs to the next. The loop
        // goes on after a match, since chapters of other types can cover the same time.
        if (!(start - 0.001 < seconds && seconds < start + length))
            continue;
        // Chapters of other types are passed to the delegate without touching the index. The index
        // counts in the timeChapters list, so the chapter is looked up there and not by its place
        // in the full list.
        if (chapter->type() == GVMediaChapterTime) {
            auto found = std::find(timeChapters.begin(), timeChapters.end(), chapter);
            if (found != timeChapters.end())
                _setChapterIndex(static_cast<uint64_t>(found - timeChapters.begin()));
            updateNowPlayingMetadataIncludingArtwork(true);
        }
        auto engine = self();
        sendToDelegateOnMain([&](GVAVPlayerDelegate& target) { target.playerChapterStarted(*engine, chapter); });
    }
}

void GVAVPlayer::onChaptersLoaded(const pf::Notification& notification)
{
    auto item = currentItem();
    // Chapters of an item that isn't current are ignored; its own load can end after the user has
    // moved on.
    if (!item || notification.object() != item)
        return;
    auto engine = self();
    perform([engine] {
        if (!engine->currentItem())
            return;
        engine->setupChapterTimeObservers();
        // Setting up the observers covers boundaries; this tells at once which chapter the
        // playhead is in now.
        engine->setupChapterAtTime(engine->currentTime());
    });
}

void GVAVPlayer::nextChapter()
{
    GVLogCategoryPlayer.log("nextChapter");
    setCurrentChapterIndex(currentChapterIndex() + 1);
}

void GVAVPlayer::previousChapter()
{
    GVLogCategoryPlayer.log("previousChapter");
    // At index 0 the subtraction wraps round to the largest value, which setCurrentChapterIndex
    // rejects, so the call does nothing.
    setCurrentChapterIndex(currentChapterIndex() - 1);
}

void GVAVPlayer::nextRemote()
{
    GVLogCategoryPlayer.log("nextRemote");
    if (hasChapters()) {
        uint64_t count = chapterCount();
        GVLogCategoryPlayer.log("Current Chapter Index: %lu, Chapter Count: %lu", currentChapterIndex(), count);
        // With 5 chapters, index 3 moves on to 4, and index 4, the last, moves to the next item.
        if (currentChapterIndex() < count - 1)
            nextChapter();
        else
            nextMediaItem();
        return;
    }
    nextMediaItem();
}

void GVAVPlayer::previousRemote(bool force)
{
    GVLogCategoryPlayer.log("previousRemote");
    bool chapters = hasChapters();
    pf::MediaTime start = pf::MediaTime::zero();
    pf::MediaTime end;
    if (chapters) {
        auto chapter = currentChapter();
        auto range = chapter ? chapter->mediaTimeRange() : pf::MediaTimeRange::zero();
        start = range.start;
        // The window ends 4 seconds after the chapter's start. For a chapter that starts at 600, a
        // playhead of 603 goes to the chapter before, and one of 610 rewinds to 600.
        end = start.adding(pf::MediaTime::makeWithSeconds(GVAVPlayerPreviousThreshold, range.duration.timescale));
    } else {
        // Without chapters the item is treated as one long chapter that starts at 0.
        start = pf::MediaTime::make(0, 600);
        end = start.adding(pf::MediaTime::makeWithSeconds(GVAVPlayerPreviousThreshold, 600));
    }
    GVLogCategoryPlayer.log("previousRemote: %f, %f, %f", currentTime(), end.seconds(), start.seconds());
    // Without a current chapter the window's end is no time at all, and no comparison with it holds.
    if (force || end.seconds() >= currentTime()) {
        // The first chapter has none before it, so the step goes to the previous item.
        if (chapters && currentChapterIndex() != 0)
            previousChapter();
        else
            previousMediaItem();
        return;
    }
    setCurrentTime(std::max(start.seconds(), 0.0));
}

// Auto-stop and fades.

void GVAVPlayer::setAutoStop(uint64_t mode)
{
    if (mode == autoStop())
        return;
    // Has to come before the mode is stored, since it resets mode and times to 0. For the same
    // reason a timer's length is to be set after the mode; setAutoStopTimerTime then starts the
    // timer.
    clearAutoStop();
    m_autoStop = mode;
    if (mode == 1)
        _setupAutoStopTimer();
    _postNotificationName(GVAVPlayerNotification_AutoStopModeDidChange);
}

void GVAVPlayer::setAutoStopTimerTime(double seconds)
{
    m_autoStopTimerTime = seconds;
    // The running timer is removed first, because _setupAutoStopTimer leaves an existing one
    // alone.
    _clearAutoStopTimmer();
    _setupAutoStopTimer();
}

std::shared_ptr<pf::dispatch::RunLoopTimer> GVAVPlayer::autoStopTimer() const
{
    std::lock_guard lock(m_mutex);
    return m_autoStopTimer;
}

void GVAVPlayer::_setupAutoStopTimer()
{
    GVLogCategoryPlayer.info("_setupAutoStopTimer");
    if (autoStop() != 1 || !isPlaybackRequested()) {
        GVLogCategoryPlayer.info("_setupAutoStopTimer: abort, not timer mode or playing back!");
        return;
    }
    if (autoStopTimer()) {
        GVLogCategoryPlayer.info("_setupAutoStopTimer: abort, timer exists!");
        return;
    }
    double interval;
    // Time left over from a pause comes before the full length and already has the 2 seconds taken
    // off. A fresh 300 is shortened to 298, and the fade fills the rest.
    if (autoStopTimerPausedTime() > 0) {
        interval = autoStopTimerPausedTime();
    } else if (autoStopTimerTime() > 0) {
        interval = autoStopTimerTime() - 2;
    } else {
        GVLogCategoryPlayer.info("_setupAutoStopTimer: abort, no time!");
        return;
    }
    GVLogCategoryPlayer.info("_setupAutoStopTimer: created timer!");
    std::weak_ptr<GVAVPlayer> weak = self();
    // Made on the main thread, whose run loop goes on running; the player queue has none to rely
    // on.
    mainThread([weak, interval] {
        auto engine = weak.lock();
        if (!engine)
            return;
        {
            // Two rate updates can both get this far before the main thread runs either: only one makes a timer.
            std::lock_guard lock(engine->m_mutex);
            if (engine->m_autoStopTimer)
                return;
        }
        auto timer = pf::dispatch::RunLoopTimer::scheduledTimer(interval, false, [weak](auto&) {
            if (auto engine = weak.lock())
                engine->_autoStopTimerFired();
        });
        {
            std::lock_guard lock(engine->m_mutex);
            engine->m_autoStopTimer = timer;
        }
        // The kept time is used up now. Left in place, it would go on standing in for the timer's
        // real remaining time.
        engine->setAutoStopTimerPausedTime(0);
    });
}

void GVAVPlayer::_pauseAutoStopTimer()
{
    GVLogCategoryPlayer.info("_pauseAutoStopTimer");
    // Takes off the 2 seconds that autoStopTimeRemaining adds: with 120 left, 118 is kept and 120
    // is reported again, so several pauses in a row don't shorten it. With no auto-stop the result
    // is -2, which later tests for above 0 ignore.
    setAutoStopTimerPausedTime(autoStopTimeRemaining() - 2);
    _clearAutoStopTimmer();
}

double GVAVPlayer::autoStopTimeRemaining()
{
    switch (autoStop()) {
    case 1: {
        // While paused the kept time answers, and before a timer exists the full length does. The
        // added 2 seconds are the fade, so the listener sees the time until silence.
        if (autoStopTimerPausedTime() > 0)
            return autoStopTimerPausedTime() + 2;
        auto timer = autoStopTimer();
        if (!timer)
            return autoStopTimerTime();
        return timer->fireDate() - pf::Clock::now() + 2;
    }
    case 2: {
        auto chapter = currentChapter();
        // Without a current chapter there is nothing left to wait for.
        if (!chapter)
            return 0;
        // Time left in the chapter: one that starts at 600 and lasts 300, with the playhead at
        // 700, gives 200.
        return chapter->time() + chapter->duration() - currentTime();
    }
    case 3:
        return duration() - currentTime();
    case 4:
        return autoStopMediaTime() - currentTime();
    default:
        return 0;
    }
}

void GVAVPlayer::_clearAutoStopTimmer()
{
    std::shared_ptr<pf::dispatch::RunLoopTimer> timer;
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_autoStopTimer);
    }
    if (!timer)
        return;
    GVLogCategoryPlayer.info("_clearAutoStopTimmer");
    timer->invalidate();
}

void GVAVPlayer::_autoStopTimerFired()
{
    GVLogCategoryPlayer.info("_autoStopTimerFired");
    enforceAutoStopForMode(1);
}

void GVAVPlayer::enforceAutoStopForMode(uint64_t mode)
{
    GVLogCategoryPlayer.info("enforceAutoStopForMode: %lu, withCurrentMode: %lu", mode, autoStop());
    // Events report the mode they stand for, and just the selected one has an effect, so callers
    // needn't check the mode.
    if (mode != autoStop())
        return;
    // Ends of chapters and items are natural breaks and pause at once; a timer or a media time may
    // fall in the middle of speech and fades out through sleep.
    if (mode == 2 || mode == 3)
        pause();
    else
        sleep();
    // An auto-stop works once. It is cleared after pause, which stores a remaining time that has
    // to go as well.
    clearAutoStop();
}

void GVAVPlayer::clearAutoStop()
{
    GVLogCategoryPlayer.info("clearAutoStop");
    // The mode goes first: setAutoStopTimerTime tries to set a timer up, and with mode 0 that
    // attempt ends at once.
    m_autoStop = 0;
    setAutoStopTimerPausedTime(0);
    setAutoStopTimerTime(0);
    _clearAutoStopTimmer();
}

void GVAVPlayer::sleep()
{
    GVLogCategoryPlayer.log("sleep");
    std::weak_ptr<GVAVPlayer> weak = self();
    // The state stays PlaybackRequested during the fade and turns to Paused at its end.
    fadeOutWithDuration(GVAVPlayerSleepFadeOutDuration, [weak] {
        if (auto engine = weak.lock())
            engine->pause();
    });
}

bool GVAVPlayer::isFadingOut() const
{
    std::lock_guard lock(m_mutex);
    return m_fadeOutTimer != nullptr;
}

void GVAVPlayer::fadeOutWithDuration(double seconds, std::function<void()> completion)
{
    GVLogCategoryPlayer.log("fadeOutWithDuration: %f", seconds);
    // A second request during a fade is dropped together with its completion; the first one runs
    // on.
    if (isFadingOut()) {
        GVLogCategoryPlayer.log("fadeOutWithDuration: skipping!");
        return;
    }
    auto player = this->player();
    // With nothing to fade, the completion still runs at once, so sleep pauses in that case too.
    if (!player || !player->currentItem() || !isPlaybackActive() || !(seconds > DBL_EPSILON)) {
        if (completion)
            completion();
        return;
    }
    GVLogCategoryPlayer.log("fadeOutWithDuration: starting!");
    // Volume falls in steps of 0.05 seconds. For 2 seconds the step is 0.025 and the fade takes 40
    // ticks.
    float step = static_cast<float>(0.05 / seconds);
    auto ticks = static_cast<uint64_t>(std::ceil(1.0f / step));
    auto source = pf::dispatch::TimerSource::create(pf::dispatch::Queue::main());
    source->setTimer(0, 0.05, 0);
    // Counts ticks, so the fade ends in time even if something raises the volume meanwhile; going
    // by the volume alone, it could run on.
    auto counted = std::make_shared<uint64_t>(0);
    std::weak_ptr<GVAVPlayer> weak = self();
    source->setEventHandler([weak, player, step, ticks, counted, completion] {
        auto engine = weak.lock();
        if (!engine)
            return;
        float volume = player->volume();
        ++*counted;
        if (volume - step <= FLT_EPSILON || *counted >= ticks) {
            player->setVolume(0);
            // The completion runs before the cancel, so the pause is requested before the volume
            // is put back.
            if (completion)
                completion();
            engine->cancelFadeOut();
            return;
        }
        player->setVolume(volume - step);
    });
    // The volume returns to 1 here, so a fade that finishes and one that is broken off both leave
    // the player at full volume.
    source->setCancelHandler([player] { player->setVolume(1.0f); });
    {
        // Stored before the source starts, so that the first tick and isFadingOut find it.
        std::lock_guard lock(m_mutex);
        m_fadeOutTimer = source;
    }
    source->resume();
}

void GVAVPlayer::cancelFadeOut()
{
    std::shared_ptr<pf::dispatch::TimerSource> source;
    {
        std::lock_guard lock(m_mutex);
        source = std::move(m_fadeOutTimer);
    }
    // Cancelled outside the lock; a call without a running fade does nothing.
    if (source)
        source->cancel();
}

// Now-playing information.

void GVAVPlayer::updateNowPlayingMetadataIncludingArtwork(bool includeArtwork)
{
    auto item = currentItem();
    if (!item)
        return;
    pf::String title = item->title();
    pf::String album = item->album();
    auto chapters = item->timeChapters();
    uint64_t index = currentChapterIndex();
    // The chapter is worked in just when both titles have text. Mode 1 shows the item as title and
    // the chapter in the album field; otherwise "Intro" in "Episode 5" becomes "Intro - Episode
    // 5".
    if (index < chapters.size()) {
        pf::String chapterTitle = chapters[index]->title();
        pf::String itemTitle = item->title();
        if (!chapterTitle.isEmpty() && !itemTitle.isEmpty()) {
            if (chapterMetadataMode() == 1) {
                title = itemTitle;
                album = chapterTitle;
            } else {
                title = pf::format("%@ - %@", chapterTitle, itemTitle);
            }
        }
    }
    auto content = item->contentItem();
    using Keys = pf::NowPlayingContentItem;
    if (includeArtwork) {
        // The index makes the identifier differ between chapters, so a chapter's own picture isn't
        // mistaken for the one shown before.
        content->setValue(Keys::ArtworkIdentifierKey, item->artworkIdentifier() + pf::format("-%lu", index));
        content->invalidateArtwork();
    }
    content->setValue(Keys::TitleKey, title);
    content->setValue(Keys::AlbumNameKey, album);
}

void GVAVPlayer::updateNowPlayingDurationSnapshot()
{
    float defaultRate = rateForPlaybackSpeed(playbackSpeed());
    float rate = 0;
    bool requested = isPlaybackRequested();
    if (requested) {
        rate = this->rate();
        // A backward seek plays forward at rate 1 between its jumps, so the sign is turned to
        // report the direction the playhead really goes.
        if (isSeeking() && !m_seekForward.load())
            rate = -rate;
    }
    // A start position is never reported as exactly 0.
    double current = currentTime();
    double elapsed = current <= 1.1920928955078125e-7 ? 0.1 : current;
    // Every ten seconds while playing: the item and its duration are read once for the record and the log line.
    auto item = currentItem();
    double itemDuration = item ? item->duration() : 0;
    if (item) {
        auto content = item->contentItem();
        using Keys = pf::NowPlayingContentItem;
        // Every ten seconds while playing: the keys are made once.
        static const auto* const keys
            = new std::array<pf::String, 6> { Keys::DefaultPlaybackRateKey, Keys::DurationKey, Keys::ElapsedTimeKey,
                  Keys::PlaybackRateKey, pf::NowPlayingInfoQueueIndexKey, pf::NowPlayingInfoTotalQueueCountKey };
        content->setValues({ { (*keys)[0], defaultRate }, { (*keys)[1], itemDuration }, { (*keys)[2], elapsed },
            { (*keys)[3], rate } });
        auto queue = manifest();
        // A queue without a current entry reports index 0, and without a manifest the item counts
        // as a queue of one.
        uint64_t index = queue && queue->currentIndex() != GVPlayerManifest::notFound ? queue->currentIndex() : 0;
        uint64_t total = queue ? queue->count() : 1;
        // Its keys are made once per thread; only the values change.
        thread_local pf::Dictionary info { { (*keys)[4], uint64_t { 0 } }, { (*keys)[5], uint64_t { 0 } } };
        *info.getMutable((*keys)[4]) = index;
        *info.getMutable((*keys)[5]) = total;
        NowPlayingContentItem_GVAVPlayer::updateNowPlayingInfoIfNeeded(*content, info);
    }
    GVLogCategoryPlayer.info(
        "updateNowPlayingDurationSnapshot elapsed: %f, duration: %f, rate: %f", elapsed, itemDuration, rate);
    // Follows the requested state, not the rate, so a stall still shows as playing.
    m_infoCenter->setPlaybackState(requested ? pf::NowPlayingInfoCenter::Playing : pf::NowPlayingInfoCenter::Paused);
}

// Audio session, interruptions and background execution.

void GVAVPlayer::registerAVSessionCategoryAndMode()
{
    auto engine = self();
    perform([engine] {
        pf::AudioSession::sharedInstance()->setCategory(pf::AudioSessionCategoryPlayback, engine->playerMode(), 1, 0);
    });
}

void GVAVPlayer::becomeActiveMediaPlayer()
{
    pf::NowPlayingInfoCenter::defaultCenter();
    pf::RemoteCommandCenter::sharedCommandCenter();
    m_infoCenter->becomeActive();
}

void GVAVPlayer::setWasInterrupted(bool interrupted)
{
    GVLogCategoryPlayer.log("setWasInterrupted: %d", static_cast<int32_t>(interrupted));
    m_wasInterrupted = interrupted;
}

void GVAVPlayer::handleAudioSessionInterruption(const pf::Notification& notification)
{
    const auto& info = notification.userInfo();
    uint64_t type = info[pf::AudioSessionInterruptionTypeKey].uint64Value();
    uint64_t options = info[pf::AudioSessionInterruptionOptionsKey].uint64Value();
    bool wasSuspended = info[pf::AudioSessionInterruptionWasSuspendedKey].boolValue();
    bool wasPlaying = isPlaybackRequested();
    // This kind of report is logged and leaves state and flags untouched.
    if (wasSuspended) {
        GVLogCategoryPlayer.log("ignoring wasSuspended interruption, wasPlaying: %d, wasInterrupted: %d, "
                                "wasInterruptedEarly: %d",
            static_cast<int32_t>(wasPlaying), static_cast<int32_t>(wasInterrupted()),
            static_cast<int32_t>(wasInterruptedEarly()));
        return;
    }
    if (type == 0) {
        bool resumable = options & 1;
        GVLogCategoryPlayer.log("handleInterruption ended: %lu wasInterrupted: %d resumable: %d", options,
            static_cast<int32_t>(wasInterrupted()), static_cast<int32_t>(resumable));
        // Asked before the flag is cleared. Playback resumes just when the system allows it and it
        // was the interruption that stopped it; a player the user had paused stays paused.
        if (resumable && wasInterrupted())
            play();
        setWasInterrupted(false);
        return;
    }
    if (type == 1) {
        GVLogCategoryPlayer.log("handleInterruption began, wasPlaying %d, wasInterruptedEarly %d",
            static_cast<int32_t>(wasPlaying), static_cast<int32_t>(wasInterruptedEarly()));
        pause();
        // Set after pause, which clears the flag through setState. If the player's own
        // interruption notice came first, the state may already be Paused; wasPlaying is then
        // false, and the early flag still tells that it was playing.
        setWasInterrupted(wasPlaying ? true : wasInterruptedEarly());
        setWasInterruptedEarly(false);
    }
}

void GVAVPlayer::handlePlayerInterruption(const pf::Notification& notification)
{
    // The notice is observed for all senders, and other players in the process don't concern this
    // one.
    if (notification.object() != std::static_pointer_cast<pf::Object>(player()))
        return;
    // Keeps the answer for the session's interruption notice, by which time the request may be
    // gone.
    setWasInterruptedEarly(isPlaybackRequested());
    GVLogCategoryPlayer.log(
        "didHandlePlayerInterruption, wasInterruptedEarly %d", static_cast<int32_t>(wasInterruptedEarly()));
}

void GVAVPlayer::onRouteChange(const pf::Notification& notification)
{
    if (notification.userInfo()[pf::AudioSessionRouteChangeReasonKey].uint64Value() != 2)
        return;
    GVLogCategoryPlayer.log("route change: old device unavailable");
    // Pausing here would clear the interrupted flag through setState, so the method leaves before
    // that.
    if (wasInterrupted()) {
        GVLogCategoryPlayer.log("next endInterruption should NOT be resumable");
        return;
    }
    GVLogCategoryPlayer.log("pausing: old device is unavailable");
    pause();
}

void GVAVPlayer::beginBackgroundTask()
{
    // 0 stands for no task. This first test spares a trip to the main thread on each rate update.
    if (m_backgroundTask.load() != 0)
        return;
    std::weak_ptr<GVAVPlayer> weak = self();
    mainThread([weak] {
        auto engine = weak.lock();
        auto application = pf::Application::sharedApplication();
        // Tested again here: only the main thread opens tasks, so two requests open one.
        if (!engine || engine->m_backgroundTask.load() != 0 || !(application->backgroundTimeRemaining() > 1))
            return;
        // Expiry ends the task through the same method as a pause does, so the identifier is
        // cleared in one place.
        auto task = application->beginBackgroundTask([weak] {
            if (auto engine = weak.lock())
                engine->endBackgroundTask();
        });
        engine->m_backgroundTask = static_cast<uint64_t>(task);
        GVLogCategoryPlayer.log("beginBackgroundTask");
    });
}

void GVAVPlayer::endBackgroundTask()
{
    if (m_backgroundTask.load() == 0)
        return;
    std::weak_ptr<GVAVPlayer> weak = self();
    mainThread([weak] {
        auto engine = weak.lock();
        if (!engine)
            return;
        // Taking the identifier and clearing it is one step, so when expiry and a pause both ask,
        // the second finds 0 and the task isn't ended twice.
        uint64_t task = engine->m_backgroundTask.exchange(0);
        if (task == 0)
            return;
        pf::Application::sharedApplication()->endBackgroundTask(static_cast<pf::BackgroundTaskIdentifier>(task));
        GVLogCategoryPlayer.log("endBackgroundTask");
    });
}
