// The engine's picture: its video view, the window on an external screen, and the gravity of the video layers.

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/AssetImageGenerator.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/graphics/Image.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

// The video view's delegate: it holds the engine weakly, so the view never keeps the engine alive.
class VideoViewDelegate : public GVAVVideoViewDelegate {
public:
    explicit VideoViewDelegate(std::weak_ptr<GVAVPlayer> engine)
        : m_engine(std::move(engine))
    {
    }
    void videoViewWillMoveToWindow(GVAVVideoView&, const std::shared_ptr<pf::Window>&) override
    {
        // The weak pointer is copied into a local so that the closure does not capture this
        // delegate, which may be gone by the time the closure runs.
        std::weak_ptr<GVAVPlayer> weak = m_engine;
        // A video view appearing loads a paused item.
        GVAVPlayer::perform([weak] {
            if (auto engine = weak.lock()) {
                // Loading is resumed before the view update is asked for. If the engine has died
                // in the meantime, both steps are skipped.
                engine->_resumeLoading();
                engine->updateVideoViewIfNeeded();
            }
        });
    }
    void videoViewReadyForDisplay(GVAVVideoView&) override
    {
        if (auto engine = m_engine.lock())
            engine->_postNotificationName(GVAVPlayerNotification_VideoViewReadyForDisplay);
    }

private:
    std::weak_ptr<GVAVPlayer> m_engine;
};

} // namespace

// Holds the video side of the engine, built on first use by video(). Its destructor undoes the
// registrations made with the notification center and the picture-in-picture controller.
struct GVAVPlayerVideoState {
    std::shared_ptr<GVAVVideoView> videoView;
    std::shared_ptr<VideoViewDelegate> videoViewDelegate;
    std::shared_ptr<GVAVPlayerLayerView> videoLayerView;
    std::shared_ptr<GVAVExternalVideoView> externalVideoView;
    std::shared_ptr<pf::Window> externalVideoWindow;
    // Set by createExternalDisplayOnScreen() and cleared by destroyExternalDisplay().
    // updateVideoView() reads it to decide which view gets the picture.
    bool externalDisplay { false };
    std::atomic<uint64_t> videoScale { 0 }; // read from any thread
    std::vector<pf::NotificationCenter::Token> screenObservations;
    std::shared_ptr<pf::PictureInPictureController> pictureInPictureController;
    pf::PictureInPictureController::ObserverToken pictureInPictureObservation;

    // The observer is removed while the controller is still held, because the token was issued by
    // that controller. Both fields are then cleared, so a repeated call does nothing.
    void dropPictureInPictureController()
    {
        if (pictureInPictureController)
            pictureInPictureController->removePossibleObserver(pictureInPictureObservation);
        pictureInPictureController = nullptr;
        pictureInPictureObservation = nullptr;
    }

    ~GVAVPlayerVideoState()
    {
        dropPictureInPictureController();
        auto center = pf::NotificationCenter::defaultCenter();
        // The notification center is shared by the whole process, so the screen handlers have to
        // be taken out here or they would stay registered after the engine is gone.
        for (const auto& token : screenObservations)
            center->removeObserver(token);
        if (externalVideoWindow)
            externalVideoWindow->resignKeyWindow();
    }
};

// Creates the state once, even if several threads ask at the same moment, and returns the same
// object afterwards. The first call needs an engine that is already owned by a shared_ptr, because
// it uses shared_from_this().
GVAVPlayerVideoState& GVAVPlayer::video() const
{
    std::call_once(m_videoOnce, [this] {
        auto state = std::make_shared<GVAVPlayerVideoState>();
        // The screen handlers capture the engine weakly. A strong capture would form a cycle: the
        // state owns the tokens and is itself owned by the engine.
        std::weak_ptr<GVAVPlayer> weak
            = std::static_pointer_cast<GVAVPlayer>(std::const_pointer_cast<pf::Object>(shared_from_this()));
        auto center = pf::NotificationCenter::defaultCenter();
        state->screenObservations.push_back(center->addObserver(
            pf::ScreenDidConnectNotification, nullptr, nullptr, [weak](const pf::Notification& note) {
                if (auto engine = weak.lock())
                    engine->onScreenConnection(note);
            }));
        state->screenObservations.push_back(center->addObserver(
            pf::ScreenDidDisconnectNotification, nullptr, nullptr, [weak](const pf::Notification& note) {
                if (auto engine = weak.lock())
                    engine->onScreenDisonnection(note);
            }));
        m_video = std::move(state);
    });
    return *m_video;
}

// Gives a new player its layer view and, where supported, its picture-in-picture controller. The
// work is done on the main thread, as setVideoLayerView() asserts it.
void GVAVPlayer::bindVideoToPlayer(const std::shared_ptr<pf::MediaPlayer>& player)
{
    auto engine = self();
    mainThread([engine, player] {
        // A player replaced again before this ran is bound by the later call.
        if (engine->player() != player)
            return;
        auto& state = engine->video();
        // Dropped before the early return, so a null player or an engine without a video view does
        // not keep the controller of the previous player.
        state.dropPictureInPictureController();
        if (!player || !engine->providesVideoView())
            return;
        // Must come before the controller is created, since videoLayer() below reads the layer
        // from the view that is set here.
        engine->setVideoLayerView(GVAVPlayerLayerView::playerLayerViewWithPlayer(player));
        if (!isRel0900OrLater())
            return;
        state.pictureInPictureController = pf::PictureInPictureController::create(engine->videoLayer());
        std::weak_ptr<GVAVPlayer> weak = engine;
        // The observer passes on the old value alone; its first argument, the new value, is
        // ignored.
        state.pictureInPictureObservation
            = state.pictureInPictureController->addPossibleObserver([weak](bool, bool oldPossible) {
                  if (auto strong = weak.lock())
                      strong->observeValueForKeyPath("pictureInPicturePossible", pf::Value(oldPossible), true);
              });
        // Runs the same handler once by hand with an empty old value, so the new controller's
        // starting state is handled without waiting for a change.
        engine->observeValueForKeyPath("pictureInPicturePossible", pf::Value(), false);
    });
}

std::shared_ptr<pf::PictureInPictureController> GVAVPlayer::pictureInPictureController() const
{
    return video().pictureInPictureController;
}

// Builds the view on first request and returns the same one later. It returns null when the engine
// provides no video view, and must be called on the main thread.
std::shared_ptr<GVAVVideoView> GVAVPlayer::videoView()
{
    _assertMainThread();
    if (!providesVideoView())
        return nullptr;
    auto& state = video();
    if (!state.videoView) {
        state.videoView = std::make_shared<GVAVVideoView>();
        state.videoView->setBackgroundColor(pf::Color::black());
        state.videoViewDelegate = std::make_shared<VideoViewDelegate>(self());
        state.videoView->setDelegate(state.videoViewDelegate);
        // A player may have been bound before anyone asked for the view, so the layer view stored
        // by then is handed over here.
        state.videoView->setVideoLayerView(state.videoLayerView);
    }
    return state.videoView;
}

std::shared_ptr<GVAVPlayerLayerView> GVAVPlayer::videoLayerView() const
{
    return video().videoLayerView;
}

void GVAVPlayer::setVideoLayerView(const std::shared_ptr<GVAVPlayerLayerView>& layerView)
{
    _assertMainThread();
    auto& state = video();
    // Stored even when no video view exists yet; videoView() picks it up when it creates one.
    state.videoLayerView = layerView;
    if (state.videoView)
        state.videoView->setVideoLayerView(layerView);
}

std::shared_ptr<pf::PlayerLayer> GVAVPlayer::videoLayer() const
{
    auto layerView = videoLayerView();
    return layerView ? layerView->videoLayer() : nullptr;
}

uint64_t GVAVPlayer::videoScale() const
{
    return video().videoScale;
}

// Sets how the picture fills its layer. Off the main thread the call repeats itself there, holding
// the engine weakly, so a pending change does not prolong the engine's life.
void GVAVPlayer::setVideoScale(uint64_t scale)
{
    if (!pf::dispatch::Queue::isMainThread()) {
        std::weak_ptr<GVAVPlayer> weak = self();
        mainThread([weak, scale] {
            if (auto engine = weak.lock())
                engine->setVideoScale(scale);
        });
        return;
    }
    auto& state = video();
    // An unchanged value ends here without touching the layers. New layers get the current value
    // through updateVideoView(), which calls updateVideoViewScale() itself.
    if (state.videoScale == scale)
        return;
    state.videoScale = scale;
    updateVideoViewScale();
}

// Applies the stored scale to the layer in the app's view and to the one on the external screen,
// whichever exist. With a scale of 2 both get gravity 2; with 3 the value stays stored but neither
// layer changes.
void GVAVPlayer::updateVideoViewScale()
{
    _assertMainThread();
    auto& state = video();
    if (state.videoScale > 2)
        return; // other values leave the gravity as it is
    auto gravity = static_cast<pf::VideoGravity>(state.videoScale.load());
    if (state.videoView) {
        if (auto layer = state.videoView->videoLayer())
            layer->setVideoGravity(gravity);
    }
    if (state.externalVideoView && state.externalVideoView->videoLayer())
        state.externalVideoView->videoLayer()->setVideoGravity(gravity);
}

// True when the current player reports active external playback of type 1. Without a player it is
// false.
bool GVAVPlayer::wavryVideoActive() const
{
    auto player = this->player();
    return player && player->isExternalPlaybackActive() && player->externalPlaybackType() == 1;
}

bool GVAVPlayer::externalDisplay() const
{
    return video().externalDisplay;
}

std::shared_ptr<GVAVExternalVideoView> GVAVPlayer::externalVideoView() const
{
    return video().externalVideoView;
}

std::shared_ptr<pf::Window> GVAVPlayer::externalVideoWindow() const
{
    return video().externalVideoWindow;
}

// Requests a full update if the current item is video and the view is in a window. The conditions
// are tested on the main thread, when the update is due, not when it is requested.
void GVAVPlayer::updateVideoViewIfNeeded()
{
    auto engine = self();
    mainThread([engine] {
        auto item = engine->currentItem();
        auto& state = engine->video();
        // Reads the field rather than calling videoView(), so the test does not create a view that
        // nobody has asked for.
        if (item && item->isVideo() && state.videoView && state.videoView->window())
            engine->updateVideoView();
    });
}

// Decides where the picture belongs and brings both views in line. The external display is settled
// first, because the rest of the method reads the resulting flag.
void GVAVPlayer::updateVideoView()
{
    if (!Thread_GVAVPlayer::gv_isMain()) {
        auto engine = self();
        mainThread([engine] { engine->updateVideoView(); });
        return;
    }
    GVLogCategoryPlayer.log("updateVideoView");
    if (!providesVideoView())
        return;
    auto screens = pf::Screen::screens();
    bool wavry = wavryVideoActive();
    if (screens.size() <= 1) {
        destroyExternalDisplay();
    } else {
        auto item = currentItem();
        // With two screens, a video item, playback requested and no active wavry playback, the
        // picture goes to the second screen. If one of these fails, for example when playback is
        // no longer requested, the external window is torn down.
        if (item && item->isVideo() && isPlaybackRequested() && !wavry)
            createExternalDisplayOnScreen(screens[1]);
        else
            destroyExternalDisplay();
    }
    // Cannot be null here: videoView() returns null only when providesVideoView() is false, and
    // that was tested above.
    auto view = videoView();
    auto& state = video();
    view->setWavryActive(wavry);
    view->setExternalDisplay(state.externalDisplay);
    // Called after both flags are set. setWavryActive() refreshes the panel too, but at that point
    // the view still has its previous external display flag.
    view->updateWavryNoContentView();
    GVLogCategoryPlayer.log("updateVideoView: screens %lu, wavryActive %d, external display %d",
        static_cast<unsigned long>(screens.size()), wavry ? 1 : 0, state.externalDisplay ? 1 : 0);
    if (state.externalDisplay) {
        GVLogCategoryPlayer.log("Setting External Display: %@", state.externalVideoView->className());
        // A layer that is already there is kept, so repeated updates do not rebuild the picture on
        // the external screen.
        if (!state.externalVideoView->videoLayer())
            state.externalVideoView->setVideoLayer(pf::PlayerLayer::create(player()));
    } else {
        pf::Rect frame = view->frame();
        GVLogCategoryPlayer.log("Setting Video View: %@, frame: {{%g, %g}, {%g, %g}}", view->className(),
            frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
        view->setVideoLayerView(state.videoLayerView);
    }
    // The app's own layer is hidden while the picture is shown elsewhere, and the view's panel
    // stands in for it. It is shown again once both conditions are false.
    if (auto layer = view->videoLayer())
        layer->setHidden(state.externalDisplay || wavry);
    // Comes after the layers are in place, so an external layer created in this pass gets the
    // stored gravity as well.
    updateVideoViewScale();
    _updateClosedCaptionState();
}

void GVAVPlayer::_updateClosedCaptionState()
{
    _assertMainThread();
    if (auto player = this->player())
        player->setClosedCaptionDisplayEnabled(pf::isClosedCaptioningEnabled());
}

// The notification may arrive on another thread, so the change is passed to the main thread, which
// _updateClosedCaptionState() asserts.
void GVAVPlayer::onClosedCaptioningChanged(const pf::Notification&)
{
    auto engine = self();
    mainThread([engine] { engine->_updateClosedCaptionState(); });
}

// Puts a black full-screen view in a window on the given screen. If the window and view already
// exist they are kept, so updateVideoView() can call this on every pass.
void GVAVPlayer::createExternalDisplayOnScreen(const std::shared_ptr<pf::Screen>& screen)
{
    _assertMainThread();
    auto& state = video();
    if (!state.externalVideoView && !state.externalVideoWindow && screen) {
        pf::Rect bounds = screen->bounds();
        GVLogCategoryPlayer.log("createExternalDisplayOnScreen {{%g, %g}, {%g, %g}}", bounds.origin.x, bounds.origin.y,
            bounds.size.width, bounds.size.height);
        state.externalVideoWindow = pf::Window::create(screen->bounds());
        state.externalVideoWindow->setScreen(screen);
        screen->setOverscanCompensation(2);
        state.externalVideoView = std::make_shared<GVAVExternalVideoView>(screen->bounds());
        state.externalVideoView->setBackgroundColor(pf::Color::black());
        // The view is added before the window becomes visible, so the window does not appear
        // empty. The video layer follows later, from updateVideoView().
        state.externalVideoWindow->addSubview(state.externalVideoView);
        state.externalVideoWindow->makeKeyAndVisible();
    }
    state.externalDisplay = true;
}

// Takes down the external view and window and clears the flag. It may be called when nothing is
// up, as happens on each update with a single screen.
void GVAVPlayer::destroyExternalDisplay()
{
    _assertMainThread();
    GVLogCategoryPlayer.log("destroyExternalDisplay");
    auto& state = video();
    if (state.externalVideoView) {
        state.externalVideoView->removeFromSuperview();
        state.externalVideoView = nullptr;
    }
    if (state.externalVideoWindow) {
        // Key status is given up before the last reference held here is dropped.
        state.externalVideoWindow->resignKeyWindow();
        state.externalVideoWindow = nullptr;
    }
    state.externalDisplay = false;
}

// The notification's content is not needed, because updateVideoView() reads the list of screens
// afresh.
void GVAVPlayer::onScreenConnection(const pf::Notification&)
{
    GVLogCategoryPlayer.log("onScreenConnection");
    updateVideoViewIfNeeded();
}

void GVAVPlayer::onScreenDisonnection(const pf::Notification&)
{
    GVLogCategoryPlayer.log("onScreenDisonnection");
    updateVideoViewIfNeeded();
}

// Returns a picture of the current item near the given time, or null after logging the error if no
// frame could be made.
std::shared_ptr<pf::Image> GVAVPlayer::stillFrameAt(double seconds, pf::Size maxSize, double scale)
{
    auto item = currentItem();
    auto asset = item ? item->asset() : nullptr;
    auto generator = pf::AssetImageGenerator::create(asset);
    // A scale below 1, such as 0, stands for the main screen's own scale.
    if (scale < 1)
        scale = pf::Screen::mainScreen()->scale();
    // The limit is given in points and turned into pixels: 160 by 90 at scale 2 allows a frame of
    // up to 320 by 180.
    generator->setMaximumSize(pf::Size(maxSize.width * scale, maxSize.height * scale));
    // The nearest frame that is cheap to decode will do.
    generator->setRequestedTimeToleranceBefore(pf::MediaTime::positiveInfinity());
    generator->setRequestedTimeToleranceAfter(pf::MediaTime::positiveInfinity());
    pf::ErrorRef error;
    // The timescale counts in billionths of a second, so 1.5 seconds becomes 1500000000 ticks and
    // fractions survive the conversion.
    auto frame = generator->copyImageAtTime(pf::MediaTime::makeWithSeconds(seconds, 1000000000), &error);
    if (!frame) {
        GVLogCategoryDefault.log(
            "GVAVPlayer::stillFrameAt error: %@", error ? error->localizedDescription() : pf::String("no frame"));
        return nullptr;
    }
    return pf::Image::create(frame, pf::Screen::mainScreen()->scale(), pf::ImageOrientation::Up);
}

// Output protection.

pf::ErrorRef GVAVPlayer::outputProtectionError()
{
    return pf::Error::make("GVAVPlayer", -1, { { pf::LocalizedDescriptionKey, "HDCP error" } });
}

// The timer doubles as the on/off state: enforcement is on exactly while m_hdcpTimer is set. The
// mutex is needed because the timer is replaced from different threads.
bool GVAVPlayer::shouldEnforceHDCP() const
{
    std::lock_guard lock(m_mutex);
    return m_hdcpTimer != nullptr;
}

std::shared_ptr<pf::dispatch::RunLoopTimer> GVAVPlayer::hdcpTimer() const
{
    std::lock_guard lock(m_mutex);
    return m_hdcpTimer;
}

// Switching on starts a new three-second wait even if a timer was already running; switching off
// stores null. Either way the previous timer is invalidated.
void GVAVPlayer::setShouldEnforceHDCP(bool on)
{
    replaceHDCPTimer(on, nullptr);
}

// Swaps the timer under the lock. When onlyReplacing is given, the swap happens only if the
// current timer is still that one, so a finished check cannot undo a later switch.
void GVAVPlayer::replaceHDCPTimer(bool on, const std::shared_ptr<pf::dispatch::RunLoopTimer>* onlyReplacing)
{
    std::shared_ptr<pf::dispatch::RunLoopTimer> timer;
    if (on) {
        std::weak_ptr<GVAVPlayer> weak = self();
        // On the main run loop: the player queue has none, and a timer scheduled there would never fire again.
        timer = pf::dispatch::RunLoopTimer::scheduledTimer(3, false, [weak](pf::dispatch::RunLoopTimer& fired) {
            auto engine = weak.lock();
            // The callback gets a plain reference; a shared pointer is needed to compare this
            // timer with the stored one later.
            if (auto timer = fired.weak_from_this().lock(); engine && timer)
                engine->hdcpTimer(timer);
        });
    }
    std::shared_ptr<pf::dispatch::RunLoopTimer> old;
    {
        std::lock_guard lock(m_mutex);
        // If enforcement was switched off while a check ran, m_hdcpTimer is null and differs from
        // the fired timer. The newly made timer then lands in old and is invalidated, and
        // enforcement stays off.
        if (onlyReplacing && m_hdcpTimer != *onlyReplacing) {
            old = std::move(timer);
        } else {
            old = std::move(m_hdcpTimer);
            m_hdcpTimer = std::move(timer);
        }
    }
    // Done after the lock is released, so the timer's own code does not run while m_mutex is held.
    if (old)
        old->invalidate();
}

// Runs one check on the engine's queue, then arms the next. The fired timer is passed along to
// identify the round it belongs to.
void GVAVPlayer::hdcpTimer(const std::shared_ptr<pf::dispatch::RunLoopTimer>& fired)
{
    auto engine = self();
    perform([engine, fired] {
        auto player = engine->player();
        auto item = player ? player->currentItem() : nullptr;
        // Playback is stopped only if it is wanted, the item requires protection and the player's
        // status is not 0. Otherwise the check just repeats three seconds later.
        if (engine->isPlaybackRequested() && item && item->isExternalProtectionRequired()
            && player->externalProtectionStatus() != 0) {
            engine->pause();
            // The delegate is looked up and told on the main thread, after the pause has been
            // requested.
            mainThread([engine] {
                if (auto target = engine->delegate())
                    target->playerErrorDidOccur(*engine, outputProtectionError());
            });
        }
        // The timer fires once, so the next round has to be scheduled here, also after a pause.
        engine->replaceHDCPTimer(true, &fired);
    });
}
