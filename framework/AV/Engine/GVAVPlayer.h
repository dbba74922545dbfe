#pragma once

#include "framework/AV/Engine/GVPlayerChapterInfo.h"
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "framework/AV/NowPlaying/Models/GVPlayerManifest.h"
#include "platform/av/MediaPlayer.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaTime.h"
#include "platform/av/NowPlayingInfoCenter.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/notifications/Notification.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class GVAVPlayer;
class GVAVVideoView;
class GVAVPlayerLayerView;
class GVAVExternalVideoView;
struct GVAVPlayerVideoState;
namespace pf {
class Image;
class PictureInPictureController;
class PlayerLayer;
class Screen;
class Window;
} // namespace pf

// Every operation is optional; the engine sends them all, and one a delegate does not override does nothing.
class GVAVPlayerDelegate {
public:
    virtual ~GVAVPlayerDelegate() = default;
    virtual void playerStateChanged(GVAVPlayer&) { }
    virtual void playerErrorDidOccur(GVAVPlayer&, const pf::ErrorRef&) { }
    virtual void playerMediaTypeAvailable(GVAVPlayer&) { }
    virtual void playerDurationAvailable(GVAVPlayer&) { }
    virtual void playerCallbackForTime(GVAVPlayer&, double) { }
    virtual void playerLoadStateChanged(GVAVPlayer&) { }
    virtual void playerPeriodicUpdate(GVAVPlayer&, double elapsed, double duration, bool isFinished) { }
    virtual void playerCurrentItemChanged(GVAVPlayer&) { }
    virtual void playerCurrentItemStopped(GVAVPlayer&) { }
    virtual void playerCurrentItemEnded(GVAVPlayer&) { }
    virtual void playerLoadedDurationChanged(GVAVPlayer&) { }
    virtual void playerChapterStarted(GVAVPlayer&, const std::shared_ptr<GVPlayerChapterInfo>&) { }
    virtual void playerCurrentManifestItemChanged(GVAVPlayer&, const std::shared_ptr<GVPlayerItem>&) { }
};

extern const char* const GVAVPlayerNotification_ErrorDidOccur;
extern const char* const GVAVPlayerNotification_StateWillChange;
extern const char* const GVAVPlayerNotification_StateDidChange;
extern const char* const GVAVPlayerNotification_LoadStateChanged;
extern const char* const GVAVPlayerNotification_PeriodicUpdate;
extern const char* const GVAVPlayerNotification_DurationAvailable;
extern const char* const GVAVPlayerNotification_RateChanged;
extern const char* const GVAVPlayerNotification_PlaybackSpeedChanged;
extern const char* const GVAVPlayerNotification_MediaItemWillChange;
extern const char* const GVAVPlayerNotification_MediaItemDidChange;
extern const char* const GVAVPlayerNotification_MediaItemStatusDidChange;
extern const char* const GVAVPlayerNotification_MediaItemPresentationSizeDidChange;
extern const char* const GVAVPlayerNotification_ManifestWillChange;
extern const char* const GVAVPlayerNotification_ManifestDidChange;
extern const char* const GVAVPlayerNotification_DidCrossTimeBoundry;
extern const char* const GVAVPlayerNotification_LoadedDurationDidChange;
extern const char* const GVAVPlayerNotification_PictureInPicturePossibleChanged;
extern const char* const GVAVPlayerNotification_VideoViewReadyForDisplay;
extern const char* const GVAVPlayerNotification_MediaServicesWillReset;
extern const char* const GVAVPlayerNotification_MediaServicesDidReset;
extern const char* const GVAVPlayerNotification_WavryActiveDidChange;
extern const char* const GVAVPlayerNotification_AutoStopModeDidChange;
extern const char* const GVAVPlayerNotification_PlayerHeadWillChange;
extern const char* const GVAVPlayerNotificationKey_OldMediaItem;
extern const char* const GVAVPlayerNotificationKey_NewMediaItem;
extern const char* const GVAVPlayerNotificationKey_Error;
extern const char* const GVAVPlayerNotificationKey_NewPlayheadTime;
// The key-value change's old-value key, under which the status notification carries the old status.
extern const char* const GVAVPlayerNotificationKey_ChangeOld;
extern const char* const kPodcastsPlayerID;
extern const char* const GVAVPlayerPlaybackSpeedUserDefaultKey;
extern const double GVAVPlayerSleepFadeOutDuration;
extern const double GVAVPlayerPreviousThreshold;
extern const double GVAVPlayerForwardSeekRate;
extern const double GVAVPlayerBackwardSeekRate;
extern const double GVAVPlayerSeekStepInterval;
extern const double GVAVPlayerSeekStepInSeconds;
extern const pf::Size kGVAVPlayerArtworkSize;

// Class operations added to the thread type.
namespace Thread_GVAVPlayer {
// In main-queue mode the answer of gv_isMain; otherwise whether the caller runs on the player queue.
bool isPlayerThread();
bool gv_isMain();
} // namespace Thread_GVAVPlayer

// The framework's one audio/video player engine. It owns the platform player, turns play and pause into the
// platform rate, loads and unloads media, and follows time, chapters, speeds and auto-stop.
//
// Three contexts: the player queue (serial; the main queue in main-queue mode), the main thread, and the caller's.
// perform() moves work onto the player queue (inline when already there) and mainThread() onto the main thread; the
// operations that must run on one of them check it and raise a contract violation otherwise. Every notification is
// posted on the main thread with the engine as object. Fields that more than one context touches are atomic, or
// locked when they hold objects.
class GVAVPlayer : public pf::Object {
public:
    enum State : uint64_t { Paused = 0, PlaybackRequested = 1 };
    enum LoadState : uint64_t { LoadUnknown = 0, LoadReady = 1, LoadStalled = 2, LoadingPaused = 3 };

    static std::shared_ptr<GVAVPlayer> sharedPlayer();
    // Before the shared engine exists: NO runs the player queue on the main queue. Afterwards it only logs.
    static void setBackgroundAVPlayerQueueEnabled(bool);
    static void initializePlayerQueue();
    static pf::dispatch::QueueRef playerQueue();
    static void perform(std::function<void()>);
    static void performAsync(std::function<void()>);
    static void mainThread(std::function<void()>);

    ~GVAVPlayer() override;
    pf::String className() const override { return "GVAVPlayer"; }

    std::shared_ptr<GVAVPlayerDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<GVAVPlayerDelegate>&);
    void _postNotificationName(const pf::String& name, const pf::Dictionary& userInfo = {});
    void _assertPlayerThread() const;
    void _assertMainThread() const;

    // State.
    uint64_t state() const { return m_state.load(); }
    void setState(uint64_t);
    uint64_t loadState() const { return m_loadState.load(); }
    void setLoadState(uint64_t);
    void play();
    void pause();
    void togglePlayPause();
    bool isPlaybackRequested() const { return state() == PlaybackRequested; }
    bool isPlaybackActive() const { return rate() != 0; }
    bool isStalled() const { return loadState() != LoadReady; }
    bool isAtEnd() const { return duration() - currentTime() < 0.5; }
    void updateRateForCurrentState();
    void prerollBuffer();
    void _updateLoadingState();
    void _pauseLoading();
    bool _canPauseLoading() const;
    void _resumeLoading();

    // Platform player and items.
    std::shared_ptr<pf::MediaPlayer> player() const;
    std::shared_ptr<pf::MediaPlayerItem> playerItem() const;
    std::shared_ptr<GVPlayerManifest> manifest() const;
    std::shared_ptr<GVPlayerItem> currentItem() const;
    void _createPlayer();
    void setPlayer(const std::shared_ptr<pf::MediaPlayer>&);
    void setManifest(const std::shared_ptr<GVPlayerManifest>&);
    void manifestCurrentItemDidChange();
    void setCurrentItem(const std::shared_ptr<GVPlayerItem>&);
    void setPlayerItem(const std::shared_ptr<pf::MediaPlayerItem>&);
    // Removes the observations of the item the engine observes; any other item (or none) is left alone.
    void stopObservingPlayerItem(const std::shared_ptr<pf::MediaPlayerItem>&);
    void _updatePlayerForCurrentItem();
    void observeValueForKeyPath(const pf::String& keyPath, const pf::Value& oldValue, bool hasOldValue);
    void _durationAvailable();
    void _tracksDidLoad();
    void playerItemDidReachEnd(const pf::Notification&);
    void sendItemEndedNotification();
    void _failedToPlayToEndNotification(const pf::Notification&);
    void _playerStalled();
    void nextMediaItem();
    void previousMediaItem();
    void resetPlayer();
    int32_t loops() const { return m_loops.load(); }
    void setLoops(int32_t loops) { m_loops = loops; }

    // Rates and speeds.
    static float rateForPlaybackSpeed(uint64_t speed);
    static uint64_t playbackSpeedForRate(float rate);
    static uint64_t incrementPlaybackSpeed(uint64_t speed);
    static uint64_t decrementPlaybackSpeed(uint64_t speed);
    static bool isMaxSpeed(uint64_t speed) { return speed == 3; }
    static bool isMinSpeed(uint64_t speed) { return speed == 1; }
    uint64_t playbackSpeed() const { return m_playbackSpeed.load(); }
    void setPlaybackSpeed(uint64_t);
    float rate() const;
    void setRate(float);
    float scanRate() const { return m_scanRate.load(); }
    void setScanRate(float rate) { m_scanRate = rate; }
    void scanWithRate(float);
    bool isScanning() const { return scanRate() != 0; }
    void startSeek(bool forward);
    void endSeek();
    void cancelSeek();
    bool isSeeking() const;
    void onSeekTimer();

    // Time and observers.
    double currentTime() const { return m_currentTime.load(); }
    void _setCurrentTime(double seconds) { m_currentTime = seconds; }
    void setCurrentTime(double seconds) { setCurrentTimeFromRemlink(seconds, false); }
    void setCurrentTimeRemote(double seconds) { setCurrentTimeFromRemlink(seconds, true); }
    void setCurrentTimeFromRemlink(double seconds, bool fromRemote);
    void _updatePlayerToCurrentTime(std::function<void()> completion);
    void _updatePlayerTimeCompleted(double seconds, std::function<void()> completion);
    bool isUpdatingCurrentTime() const { return m_isUpdatingCurrentTime.load(); }
    void setIsUpdatingCurrentTime(bool updating) { m_isUpdatingCurrentTime = updating; }
    double duration() const;
    bool isDurationReady() const;
    double loadedDuration() const;
    bool scrubbing() const { return m_scrubbing.load(); }
    void setScrubbing(bool scrubbing) { m_scrubbing = scrubbing; }
    void addPeriodicTimeObservers();
    void removePeriodicTimeObservers();
    void sendPeriodicTimeEvent(double elapsed, double duration, bool finished);
    void addTimeObserver(double seconds);
    void removeTimeObserver(double seconds);
    void addCMTimeObserver(const pf::MediaTime&);
    void removeCMTimeObserver(const pf::MediaTime&);
    void removeAllTimeObservers();
    void clearTimeObservers();
    void updateTimeObservers();
    void setupTimeObserver(const pf::MediaTime&);
    void triggerTimeObserverAt(const pf::MediaTime&);
    void forceTriggerTimeObserverAt(double seconds);
    std::vector<pf::MediaTime> observingTimes() const;
    size_t installedTimeObserverCount() const;

    // Chapters and remote navigation.
    bool hasChapters() { return chapterCount() != 0; }
    uint64_t chapterCount();
    std::shared_ptr<GVPlayerChapterInfo> currentChapter();
    uint64_t currentChapterIndex() const { return m_currentChapterIndex.load(); }
    void setCurrentChapterIndex(uint64_t);
    void _setChapterIndex(uint64_t);
    void setupChapterTimeObservers();
    void setupChapterAtTime(double seconds);
    void onChaptersLoaded(const pf::Notification&);
    void nextChapter();
    void previousChapter();
    void nextRemote();
    void previousRemote() { previousRemote(false); }
    void previousRemote(bool force);

    // Auto-stop and fades.
    uint64_t autoStop() const { return m_autoStop.load(); }
    void setAutoStop(uint64_t mode);
    double autoStopTimerTime() const { return m_autoStopTimerTime.load(); }
    void setAutoStopTimerTime(double seconds);
    double autoStopMediaTime() const { return m_autoStopMediaTime.load(); }
    void setAutoStopMediaTime(double seconds) { m_autoStopMediaTime = seconds; }
    double autoStopTimerPausedTime() const { return m_autoStopTimerPausedTime.load(); }
    void setAutoStopTimerPausedTime(double seconds) { m_autoStopTimerPausedTime = seconds; }
    std::shared_ptr<pf::dispatch::RunLoopTimer> autoStopTimer() const;
    double autoStopTimeRemaining();
    void _setupAutoStopTimer();
    void _pauseAutoStopTimer();
    void _clearAutoStopTimmer();
    void _autoStopTimerFired();
    void enforceAutoStopForMode(uint64_t mode);
    void clearAutoStop();
    void sleep();
    void fadeOut() { fadeOutWithDuration(GVAVPlayerSleepFadeOutDuration); }
    void fadeOutWithDuration(double seconds) { fadeOutWithDuration(seconds, nullptr); }
    void fadeOutWithDuration(double seconds, std::function<void()> completion);
    void cancelFadeOut();
    bool isFadingOut() const;

    // Audio session, interruptions and background execution.
    const pf::String& playerMode() const { return m_playerMode; }
    void setPlayerMode(const pf::String& mode) { m_playerMode = mode; }
    void registerAVSessionCategoryAndMode();
    void becomeActiveMediaPlayer();
    void handleAudioSessionInterruption(const pf::Notification&);
    void handlePlayerInterruption(const pf::Notification&);
    void onRouteChange(const pf::Notification&);
    bool wasInterrupted() const { return m_wasInterrupted.load(); }
    void setWasInterrupted(bool);
    bool wasInterruptedEarly() const { return m_wasInterruptedEarly.load(); }
    void setWasInterruptedEarly(bool interrupted) { m_wasInterruptedEarly = interrupted; }
    void beginBackgroundTask();
    void endBackgroundTask();
    uint64_t backgroundTask() const { return m_backgroundTask.load(); }

    // Now-playing information.
    void updateNowPlayingDurationSnapshot();
    void updateNowPlayingMetadataIncludingArtwork(bool includeArtwork);

    // Video output (GVAVPlayerVideo.cpp). The views, windows and layers are the main thread's; calls from elsewhere
    // move there.
    void updateVideoViewIfNeeded();
    void updateVideoView();
    std::shared_ptr<GVAVVideoView> videoView();
    std::shared_ptr<GVAVPlayerLayerView> videoLayerView() const;
    void setVideoLayerView(const std::shared_ptr<GVAVPlayerLayerView>&);
    std::shared_ptr<pf::PlayerLayer> videoLayer() const;
    uint64_t videoScale() const;
    void setVideoScale(uint64_t);
    void updateVideoViewScale();
    void createExternalDisplayOnScreen(const std::shared_ptr<pf::Screen>&);
    void destroyExternalDisplay();
    bool externalDisplay() const;
    std::shared_ptr<GVAVExternalVideoView> externalVideoView() const;
    std::shared_ptr<pf::Window> externalVideoWindow() const;
    bool wavryVideoActive() const;
    void onScreenConnection(const pf::Notification&);
    void onScreenDisonnection(const pf::Notification&);
    // The platform player shows closed captions exactly when the user's accessibility setting asks for them.
    void _updateClosedCaptionState();
    void onClosedCaptioningChanged(const pf::Notification&);
    // Made for each platform player on the main thread (release 9.0 and later, and only when the engine provides a
    // video view); the main thread's.
    std::shared_ptr<pf::PictureInPictureController> pictureInPictureController() const;
    // Output protection: while on, every 3 seconds a protected item playing on an unprotected output is paused and
    // reported to the delegate with outputProtectionError(). The timer runs on the main run loop, the check on the
    // player queue.
    bool shouldEnforceHDCP() const;
    void setShouldEnforceHDCP(bool);
    std::shared_ptr<pf::dispatch::RunLoopTimer> hdcpTimer() const;
    void hdcpTimer(const std::shared_ptr<pf::dispatch::RunLoopTimer>& fired);
    static pf::ErrorRef outputProtectionError();
    // A still of the current item at `seconds`, at most maxSize x scale pixels (a scale below 1 means the main
    // screen's); null, with a log line, when none can be made. Synchronous, on the caller's thread.
    std::shared_ptr<pf::Image> stillFrameAt(double seconds, pf::Size maxSize, double scale);

    const std::shared_ptr<pf::NowPlayingInfoCenter>& infoCenter() const { return m_infoCenter; }
    const std::shared_ptr<pf::RemoteCommandCenter>& commandCenter() const { return m_commandCenter; }
    bool providesVideoView() const { return m_providesVideoView; }
    void setProvidesVideoView(bool provides) { m_providesVideoView = provides; }
    uint64_t chapterMetadataMode() const { return m_chapterMetadataMode.load(); }
    void setChapterMetadataMode(uint64_t mode) { m_chapterMetadataMode = mode; }

private:
    friend struct GVAVPlayerAccess;
    GVAVPlayer();
    void initialize();
    // What dealloc does; the shared engine reaches it only when tests drop it.
    void teardown();
    void observePlayerItem(const std::shared_ptr<pf::MediaPlayerItem>&);
    void rateDidChange();
    void handleStatusChange(const pf::Value& oldValue, bool hasOldValue);
    // The periodic tick's rate and, only while playing, the delegate, the current item and its duration, with one
    // engine lock.
    struct PeriodicReading {
        float rate { 0 };
        double duration { 0 };
        std::shared_ptr<GVAVPlayerDelegate> delegate;
        std::shared_ptr<GVPlayerItem> item;
        // The count of current item changes when the item was read; none matches it when it was not.
        uint64_t itemChanges { UINT64_MAX };
    };
    PeriodicReading periodicReading() const;
    // With the reading and the engine as the notification's object (or null to make it here).
    void sendPeriodicTimeEvent(
        double elapsed, double duration, bool finished, const PeriodicReading&, const pf::ObjectRef& sender);
    // Writers that act on what they read a while before (a periodic tick, a seek's completion while paused) must
    // not undo a position requested meanwhile. Each request counts one generation, changed together with the
    // playhead and the seek flag under m_playheadMutex; such a writer reads the generation when it checks the flag
    // and writes only while it still stands.
    struct PlayheadReading {
        bool updating { false };
        uint64_t generation { 0 };
    };
    PlayheadReading readPlayhead() const;
    bool writePlayheadUnlessMoved(double seconds, uint64_t generation);
    void sendToDelegateOnMain(const std::function<void(GVAVPlayerDelegate&)>&);
    std::shared_ptr<GVAVPlayer> self();

    mutable std::mutex m_mutex; // the object fields below
    std::weak_ptr<GVAVPlayerDelegate> m_delegate;
    std::shared_ptr<pf::MediaPlayer> m_player;
    pf::MediaPlayer::ObserverToken m_playerObservation;
    std::shared_ptr<pf::MediaPlayerItem> m_playerItem;
    std::shared_ptr<pf::MediaPlayerItem> m_observedItem;
    pf::MediaPlayerItem::ObserverToken m_observedItemToken;
    std::shared_ptr<GVPlayerManifest> m_manifest;
    pf::NotificationCenter::Token m_manifestObservation;
    std::shared_ptr<GVPlayerItem> m_currentItem;
    // Counts the changes of m_currentItem (made under the lock), so that a periodic tick knows without the lock
    // whether the item it read is still the current one.
    std::atomic<uint64_t> m_currentItemChanges { 0 };
    pf::MediaPlayer::TimeObserverToken m_periodicTimeObserver;
    pf::MediaPlayer::TimeObserverToken m_nowPlayingInfoPeriodicTimeObserver;
    std::vector<pf::MediaPlayer::TimeObserverToken> m_timeObservers;
    std::vector<pf::MediaTime> m_observingTimes;
    bool m_timeObserverNeedsUpdate { false };
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_seekTimer;
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_autoStopTimer;
    std::shared_ptr<pf::dispatch::TimerSource> m_fadeOutTimer;
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_hdcpTimer;
    std::vector<pf::NotificationCenter::Token> m_observations;

    std::atomic<uint64_t> m_backgroundTask { 0 };
    std::atomic<bool> m_seekForward { false };
    std::atomic<bool> m_isPrerolling { false };
    std::atomic<bool> m_providesVideoView { true };
    std::atomic<bool> m_scrubbing { false };
    std::atomic<bool> m_isUpdatingCurrentTime { false };
    std::atomic<uint64_t> m_ruleSeekNumber { 0 };
    std::atomic<bool> m_wasInterrupted { false };
    std::atomic<bool> m_wasInterruptedEarly { false };
    std::atomic<int32_t> m_loops { 0 };
    std::atomic<float> m_scanRate { 0 };
    std::atomic<double> m_currentTime { 0 };
    mutable std::mutex m_playheadMutex;
    uint64_t m_playheadGeneration { 0 };
    std::shared_ptr<pf::NowPlayingInfoCenter> m_infoCenter;
    std::shared_ptr<pf::RemoteCommandCenter> m_commandCenter;
    std::atomic<uint64_t> m_state { Paused };
    std::atomic<uint64_t> m_loadState { LoadUnknown };
    pf::String m_playerMode;
    std::atomic<uint64_t> m_autoStop { 0 };
    std::atomic<double> m_autoStopTimerTime { 0 };
    std::atomic<double> m_autoStopMediaTime { 0 };
    std::atomic<uint64_t> m_currentChapterIndex { 0 };
    std::atomic<uint64_t> m_chapterMetadataMode { 0 };
    std::atomic<uint64_t> m_playbackSpeed { 0 };
    std::atomic<double> m_autoStopTimerPausedTime { 0 };

    // The video side; made on first use, its contents are the main thread's.
    GVAVPlayerVideoState& video() const;
    void bindVideoToPlayer(const std::shared_ptr<pf::MediaPlayer>&);
    // Stores a new protection timer (on) or none, but while onlyReplacing is given only in place of that one: a check
    // that fired never re-arms what a later call turned off or armed anew.
    void replaceHDCPTimer(bool on, const std::shared_ptr<pf::dispatch::RunLoopTimer>* onlyReplacing);
    mutable std::once_flag m_videoOnce;
    mutable std::shared_ptr<GVAVPlayerVideoState> m_video;
};
