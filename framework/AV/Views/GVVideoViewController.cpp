/*
 * Builds the view stack for a video and decides when its two overlays show. A tap flips each
 * overlay by its hidden state, and both setters check the matching permission before showing
 * anything. The overlays share a single idle timer: showing either one arms it, hiding either one
 * cancels it, and when it fires both are hidden. User events on the transport overlay are counted,
 * and the timer stays off from the first begin until the last one ends. The permissions can be set
 * before or after the view loads.
 */
#include "framework/AV/Views/GVVideoViewController.h"

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/av/PlayerLayer.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Control.h"
#include "platform/ui/Touch.h"

#include <mutex>

namespace {

// Registers the two tap actions by name. The constructor calls this, so the names are registered
// before viewDidLoad hands them to the recognizers, and call_once keeps a second controller from
// registering the class again.
void registerControllerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVVideoViewController>(
            "GVVideoViewController", "ViewController", [](pf::ClassBuilder<GVVideoViewController>& builder) {
                builder.method(
                    "_toggleOverlayVisibile", "v@:", [](GVVideoViewController& controller, const pf::Arguments&) {
                        controller._toggleOverlayVisibile();
                        return pf::Value();
                    });
                builder.method(
                    "_enablePIP:", "v@:@", [](GVVideoViewController& controller, const pf::Arguments& arguments) {
                        controller._enablePIP(arguments.empty() ? nullptr : arguments[0].objectValue());
                        return pf::Value();
                    });
            });
    });
}

} // namespace

std::shared_ptr<GVVideoViewController> GVVideoViewController::create(
    const std::shared_ptr<GVPlayerItem>& item, const std::shared_ptr<GVAVPlayer>& player)
{
    return std::make_shared<GVVideoViewController>(item, player);
}

GVVideoViewController::GVVideoViewController(std::shared_ptr<GVPlayerItem> item, std::shared_ptr<GVAVPlayer> player)
    : m_player(std::move(player))
    , m_item(std::move(item))
{
    registerControllerClass();
}

GVVideoViewController::~GVVideoViewController()
{
    // The timer's handler holds only a weak reference, so the controller can go away while the
    // timer is armed and has to cancel it here.
    if (m_videoOverlayViewIdleTimer)
        m_videoOverlayViewIdleTimer->cancel();
}

void GVVideoViewController::viewDidLoad()
{
    pf::ViewController::viewDidLoad();
    auto root = view();
    if (m_player) {
        if (auto videoView = m_player->videoView())
            root->addSubview(videoView);
    }
    // The overlays are added after the video view so that they lie above it.
    root->addSubview(videoOverlayView());
    root->addSubview(videoInlineView());
    // shared_from_this needs a shared_ptr that already owns the controller, so this work cannot
    // move into the constructor.
    auto self = shared_from_this();
    m_tap = pf::TapGestureRecognizer::create(self, "_toggleOverlayVisibile");
    // The permission may have been set before the view loaded, when there was no recognizer to
    // enable, so the stored value is applied here.
    m_tap->setEnabled(m_canShowControlsOverlay);
    m_tap->setDelegate(std::static_pointer_cast<GVVideoViewController>(self));
    root->addGestureRecognizer(m_tap);
    m_pictureInPictureTap = pf::TapGestureRecognizer::create(self, "_enablePIP:");
    m_pictureInPictureTap->setNumberOfTapsRequired(2);
    m_pictureInPictureTap->setNumberOfTouchesRequired(2);
    root->addGestureRecognizer(m_pictureInPictureTap);
}

void GVVideoViewController::viewDidLayoutSubviews()
{
    pf::ViewController::viewDidLayoutSubviews();
    // The overlay follows the root view through its autoresizing mask. The video view is given no
    // mask here, so its frame is set again on each layout pass.
    if (m_player) {
        if (auto videoView = m_player->videoView())
            videoView->setFrame(view()->bounds());
    }
}

void GVVideoViewController::traitCollectionDidChange(const std::optional<pf::TraitCollection>& previous)
{
    pf::ViewController::traitCollectionDidChange(previous);
    auto width = traitCollection().horizontalSizeClass;
    if (width == pf::UserInterfaceSizeClass::Unspecified)
        return;
    bool black = width == pf::UserInterfaceSizeClass::Compact || isPhone() || m_canShowInlineOverlay;
    view()->setBackgroundColor(black ? pf::Color::black() : pf::Color::clear());
}

// The overlay takes the player and item held at the time of the first call. Later calls to
// setPlayer and setItem replace only the controller's own pointers.
const std::shared_ptr<GVVideoPlaybackOverlayView>& GVVideoViewController::videoOverlayView()
{
    if (!m_videoOverlayView) {
        m_videoOverlayView
            = GVVideoPlaybackOverlayView::create(pf::Rect(), GVVideoPlaybackOverlayView::StyleFullscreen);
        m_videoOverlayView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
        m_videoOverlayView->setDelegate(std::static_pointer_cast<GVVideoViewController>(shared_from_this()));
        m_videoOverlayView->setPlayer(m_player);
        m_videoOverlayView->setAllowsDetailScrubbing(false);
        m_videoOverlayView->setAllowsWirelessPlayback(false);
        m_videoOverlayView->setItem(m_item);
        m_videoOverlayView->setAutomaticallyHandleTransportControls(true);
        m_videoOverlayView->updateTimeBasedValues();
        // This is the same support test that startPictureInPicture makes before it starts.
        m_videoOverlayView->setAllowsPictureInPicture(pf::PictureInPictureController::isPictureInPictureSupported());
    }
    return m_videoOverlayView;
}

const std::shared_ptr<GVVideoPlaybackInlineView>& GVVideoViewController::videoInlineView()
{
    if (!m_videoInlineView)
        m_videoInlineView = std::make_shared<GVVideoPlaybackInlineView>();
    return m_videoInlineView;
}

void GVVideoViewController::setCanShowControlsOverlay(bool canShow)
{
    m_canShowControlsOverlay = canShow;
    // Withdrawing the permission hides the overlay at once. Granting it shows nothing by itself;
    // that takes a tap or a call to setControlsOverlayVisible.
    if (!canShow)
        setControlsOverlayVisible(false, false);
    if (m_tap)
        m_tap->setEnabled(canShow);
    if (isViewLoaded())
        traitCollectionDidChange(std::nullopt);
}

void GVVideoViewController::setCanShowInlineOverlay(bool canShow)
{
    m_canShowInlineOverlay = canShow;
    if (!canShow)
        setInlineOverlayVisible(false);
}

// A request to show without permission falls through to the hiding branch, so it also cancels the
// shared timer.
void GVVideoViewController::setControlsOverlayVisible(bool visible, bool, bool)
{
    auto& overlay = videoOverlayView();
    if (visible && m_canShowControlsOverlay) {
        overlay->setHidden(false);
        view()->addSubview(overlay);
        overlay->setFrame(view()->bounds());
        _startIdleTimer(idleTimeout);
        return;
    }
    _cancelIdleTimer();
    overlay->setHidden(true);
}

void GVVideoViewController::setInlineOverlayVisible(bool visible)
{
    auto& inlineView = videoInlineView();
    if (visible && m_canShowInlineOverlay) {
        inlineView->setHidden(false);
        view()->addSubview(inlineView);
        // The inline view covers just the rectangle the player layer reports for the video, not
        // the whole view. Without a player or a layer it gets an empty frame.
        auto layer = m_player ? m_player->videoLayer() : nullptr;
        inlineView->setFrame(layer ? layer->videoRect() : pf::Rect());
        _startIdleTimer(idleTimeout);
        return;
    }
    _cancelIdleTimer();
    inlineView->setHidden(true);
}

void GVVideoViewController::_startIdleTimer(double seconds)
{
    // Armed at 0 s with a timeout of 5, a second call at 3 s still leaves the firing at 5 s. To
    // begin a new period, cancel first, as overlayDidBeginUserEvent does.
    if (m_videoOverlayViewIdleTimer)
        return;
    auto timer = pf::dispatch::TimerSource::create(pf::dispatch::Queue::main());
    timer->setTimer(seconds, 0, 0.01);
    // A strong reference would make a cycle, since the controller owns the timer and the timer
    // owns this handler.
    std::weak_ptr<GVVideoViewController> weakSelf = std::static_pointer_cast<GVVideoViewController>(shared_from_this());
    timer->setEventHandler([weakSelf] {
        auto controller = weakSelf.lock();
        if (!controller)
            return;
        // Hiding goes through _cancelIdleTimer, which also drops the timer that has just fired, so
        // the next show can arm a new one.
        controller->setControlsOverlayVisible(false);
        controller->setInlineOverlayVisible(false);
    });
    m_videoOverlayViewIdleTimer = timer;
    timer->resume();
}

void GVVideoViewController::_cancelIdleTimer()
{
    if (!m_videoOverlayViewIdleTimer)
        return;
    m_videoOverlayViewIdleTimer->cancel();
    // _startIdleTimer takes a non-null pointer to mean armed, so a cancelled timer left here would
    // block later ones.
    m_videoOverlayViewIdleTimer = nullptr;
}

// Each overlay is flipped on its own, so if just one is showing, the two swap. An overlay without
// permission stays hidden.
void GVVideoViewController::_toggleOverlayVisibile()
{
    setControlsOverlayVisible(videoOverlayView()->isHidden());
    setInlineOverlayVisible(videoInlineView()->isHidden());
}

void GVVideoViewController::_enablePIP(const pf::ObjectRef&)
{
    startPictureInPicture();
}

void GVVideoViewController::startPictureInPicture()
{
    // Without platform support, a player or a picture in picture controller, the request does
    // nothing.
    if (!pf::PictureInPictureController::isPictureInPictureSupported() || !m_player)
        return;
    if (auto controller = m_player->pictureInPictureController())
        controller->startPictureInPicture();
}

bool GVVideoViewController::gestureRecognizerShouldBegin(pf::GestureRecognizer& recognizer)
{
    if (&recognizer != m_tap.get())
        return true;
    // The walk goes from the touched view up through its superviews, so a touch on a label inside
    // a button counts as a touch on the button. One such touch is enough to refuse the tap.
    for (const auto& touch : recognizer.touches()) {
        for (auto view = touch->view(); view; view = view->superview()) {
            if (dynamic_cast<pf::Control*>(view.get()))
                return false;
        }
    }
    return true;
}

// The overlay's events.

void GVVideoViewController::overlayTappedBackButton(GVVideoOverlay&)
{
    // The controller does not dismiss itself; if the delegate is gone, the tap has no effect.
    if (auto delegate = m_videoViewControllerDelegate.lock())
        delegate->overlayBackButtonTapped(*this);
}

// One interaction can begin under one code and end under another (a tap on the back skip button begins 16 and
// ends 32), and several overlap (the picker opens inside the touch on its button), so the open ones are counted
// over all codes and the timer waits until none is left.
void GVVideoViewController::overlayDidBeginUserEvent(GVVideoOverlay&, uint64_t)
{
    ++m_openUserEvents;
    _cancelIdleTimer();
}

void GVVideoViewController::overlayDidCancelUserEvent(GVVideoOverlay&, uint64_t)
{
    endUserEvent();
}

void GVVideoViewController::overlayDidEndUserEvent(GVVideoOverlay&, uint64_t)
{
    endUserEvent();
}

// Ending and cancelling count alike. After two begins the first end leaves 1 and no timer, and the
// second leaves 0 and arms it. The check before the decrement matters because the count is
// unsigned: an end without a begin would wrap to a huge number and keep the timer off.
void GVVideoViewController::endUserEvent()
{
    if (m_openUserEvents > 0)
        --m_openUserEvents;
    if (m_openUserEvents == 0)
        _startIdleTimer(idleTimeout);
}

void GVVideoViewController::overlayTappedPictureInPictureButton(GVVideoOverlay&)
{
    startPictureInPicture();
}
