// What the overlay's controls do: the binding to the engine and its item, the scrubber refresh, play and pause,
// tap-to-skip and hold-to-scan, the scrub and its hint, the taps of the auxiliary buttons, the audio and subtitles
// picker and the user events reported to the delegate.

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/MediaControlsScreen.h"
#include "platform/dispatch/DelayedPerform.h"
#include "platform/fs/Bundle.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

// A press on a skip button shorter than this counts as a tap and skips; once it has passed, the
// press has become a scan.
constexpr double holdToScanDelay = 0.5;
// For this long after a scrub the periodic updates leave the thumb where the finger put it; then
// ticking starts again.
constexpr double resumeTickingDelay = 1.5;
constexpr double skipInterval = 30;
constexpr double hintDuration = 0.3;
constexpr double hintFadeDelay = 0.15;
// The delayed calls are filed under the overlay and one of these names. Scheduling and cancelling
// must use the same name, or a pending call would outlive its cancellation.
constexpr const char* startSeekingName = "_startSeeking";
constexpr const char* startTickingName = "startTicking";

// The skip policy this overlay answers itself.
constexpr bool prefersSkipOverSeek = true;
// These two matter only when the preference above is false: with it true, the left button skips
// back and the right one skips forward whatever they hold.
constexpr bool canPlayFastReverse = true;
constexpr bool canSkipToSeekableEnd = false;

// The codes handed to the delegate with each phase. A plain control touch is 0, so it can be
// recognised by equality but not by testing a bit.
enum : uint64_t {
    EventControlTouch = 0,
    EventAudioAndSubtitlesPicker = 1,
    EventSkipForward = 2,
    EventScreenMode = 4,
    EventPlayPause = 8,
    EventSkipBackward = 16,
    EventSkippedBack = 32,
    EventScale = 128,
    EventScrubbing = 256,
};

// Passed to sendUserEvent as an int, where a value other than Begin or Cancel is reported as an
// end.
enum Phase { Begin, Cancel, End };

using Action = void (GVVideoPlaybackOverlayView::*)(const pf::ObjectRef&);

// Builds the method table through which the controls reach their actions. It is called wherever
// targets or observers are added, so the once flag keeps the registration to a single run per
// process.
void registerOverlayClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVVideoPlaybackOverlayView>(
            "GVVideoPlaybackOverlayView", "View", [](pf::ClassBuilder<GVVideoPlaybackOverlayView>& builder) {
                // A control's action string is looked up by this exact spelling, colon included. A
                // new action therefore needs an entry here as well as its method.
                const std::pair<const char*, Action> actions[] = {
                    { "_playPauseButtonTapped:", &GVVideoPlaybackOverlayView::_playPauseButtonTapped },
                    { "_skipButtonTouchDown:", &GVVideoPlaybackOverlayView::_skipButtonTouchDown },
                    { "_skipButtonTouchCancel:", &GVVideoPlaybackOverlayView::_skipButtonTouchCancel },
                    { "_skipButtonTouchUpInside:", &GVVideoPlaybackOverlayView::_skipButtonTouchUpInside },
                    { "_skipButtonTouchUpOutside:", &GVVideoPlaybackOverlayView::_skipButtonTouchUpOutside },
                    { "_scaleButtonTapped:", &GVVideoPlaybackOverlayView::_scaleButtonTapped },
                    { "_fullscreenButtonTapped:", &GVVideoPlaybackOverlayView::_fullscreenButtonTapped },
                    { "_pictureInPictureButtonTapped:", &GVVideoPlaybackOverlayView::_pictureInPictureButtonTapped },
                    { "_doneButtonTapped:", &GVVideoPlaybackOverlayView::_doneButtonTapped },
                    { "_wavryButtonTapped:", &GVVideoPlaybackOverlayView::_wavryButtonTapped },
                    { "_audioAndSubtitlesButtonTapped:", &GVVideoPlaybackOverlayView::_audioAndSubtitlesButtonTapped },
                    { "_buttonInteractionBegan:", &GVVideoPlaybackOverlayView::_buttonInteractionBegan },
                    { "_buttonInteractionCanceled:", &GVVideoPlaybackOverlayView::_buttonInteractionCanceled },
                    { "_buttonInteractionEnded:", &GVVideoPlaybackOverlayView::_buttonInteractionEnded },
                };
                for (const auto& [selector, action] : actions) {
                    // The type string describes a method that returns nothing and takes the
                    // receiver, the selector and one object, the sender. A call without arguments
                    // hands the action a null sender.
                    builder.method(selector, "v@:@",
                        [action](GVVideoPlaybackOverlayView& overlay, const pf::Arguments& arguments) {
                            (overlay.*action)(arguments.empty() ? nullptr : arguments[0].objectValue());
                            return pf::Value();
                        });
                }
            });
    });
}

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

} // namespace

// The class is registered before the first target is added, so that the selectors can be resolved.
// Touch up inside and outside share one action, which gives a touch that began either a cancel or
// an end.
void GVVideoPlaybackOverlayView::_observeControl(pf::Control& control)
{
    registerOverlayClass();
    auto target = self();
    control.addTarget(target, "_buttonInteractionBegan:", pf::ControlEventTouchDown);
    control.addTarget(target, "_buttonInteractionCanceled:", pf::ControlEventTouchCancel);
    control.addTarget(
        target, "_buttonInteractionEnded:", pf::ControlEventTouchUpInside | pf::ControlEventTouchUpOutside);
}

void GVVideoPlaybackOverlayView::_buttonInteractionBegan(const pf::ObjectRef&)
{
    sendUserEvent(Begin, EventControlTouch);
}

void GVVideoPlaybackOverlayView::_buttonInteractionCanceled(const pf::ObjectRef&)
{
    sendUserEvent(Cancel, EventControlTouch);
}

void GVVideoPlaybackOverlayView::_buttonInteractionEnded(const pf::ObjectRef&)
{
    sendUserEvent(End, EventControlTouch);
}

// The delegate is held weakly; the lock keeps it alive for the length of the call. With no
// delegate the event is dropped, not kept for a later one.
void GVVideoPlaybackOverlayView::sendUserEvent(int phase, uint64_t event)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (phase == Begin)
        delegate->overlayDidBeginUserEvent(*this, event);
    else if (phase == Cancel)
        delegate->overlayDidCancelUserEvent(*this, event);
    else
        delegate->overlayDidEndUserEvent(*this, event);
}

// Serves taps, which have no duration: the delegate still sees a complete pair, as it does for a
// touch or a scrub.
void GVVideoPlaybackOverlayView::_notifyDelegateOfUserEvent(uint64_t event)
{
    sendUserEvent(Begin, event);
    sendUserEvent(End, event);
}

// Binding.

void GVVideoPlaybackOverlayView::setPlayer(const std::shared_ptr<GVAVPlayer>& player)
{
    // Setting the same player again refreshes nothing, neither the item nor the glyphs.
    if (player == m_player)
        return;
    // The order matters. Ticking is stopped first because startTicking() returns early while the
    // flag is set, and the old observations are dropped while m_player still names their sender.
    stopTicking();
    stopObservingPlayer();
    m_player = player;
    // The new player may already have an item and will not announce it again, so the change is
    // applied by hand. With a null player this clears the item, and observePlayer() and
    // startTicking() then return at once.
    _itemChanged(pf::Notification(GVAVPlayerNotification_MediaItemDidChange, m_player));
    _updateScaleButton();
    _configureTransportControls();
    observePlayer();
    startTicking();
}

void GVVideoPlaybackOverlayView::observe(const char* name, const pf::ObjectRef& sender, NotificationHandler handler)
{
    // The closure holds the overlay weakly, so a registered observation does not keep it alive,
    // and a notification that comes after its end does nothing. The lock holds it for the length
    // of the handler.
    std::weak_ptr<GVVideoPlaybackOverlayView> weakSelf = self();
    pf::NotificationCenter::defaultCenter()->addObserver(
        this,
        [weakSelf, handler](const pf::Notification& notification) {
            if (auto overlay = weakSelf.lock())
                ((*overlay).*handler)(notification);
        },
        name, sender);
}

void GVVideoPlaybackOverlayView::observePlayer()
{
    if (!m_player)
        return;
    registerOverlayClass();
    observe(GVAVPlayerNotification_MediaItemDidChange, m_player, &GVVideoPlaybackOverlayView::_itemChanged);
    observe(GVAVPlayerNotification_StateDidChange, m_player, &GVVideoPlaybackOverlayView::_playbackStateChanged);
    observe(GVAVPlayerNotification_PeriodicUpdate, m_player, &GVVideoPlaybackOverlayView::_tick);
    // The possibility may change on any thread; the buttons change on the main one.
    std::weak_ptr<GVVideoPlaybackOverlayView> weakSelf = self();
    // The controller is remembered beside its token, so that stopObservingPlayer() takes the
    // observer off the very object it was added to, whatever the player returns by then.
    m_observedPictureInPicture = m_player->pictureInPictureController();
    if (m_observedPictureInPicture) {
        // The reported values are not read: the auxiliary buttons are worked out afresh on the
        // main queue. Only a weak reference crosses over, since the overlay may be gone when the
        // block runs.
        m_pictureInPictureToken = m_observedPictureInPicture->addPossibleObserver([weakSelf](bool, bool) {
            pf::dispatch::Queue::main()->async([weakSelf] {
                if (auto overlay = weakSelf.lock())
                    overlay->_configureAuxiliaryButtons(true);
            });
        });
    }
}

void GVVideoPlaybackOverlayView::stopObservingPlayer()
{
    if (!m_player)
        return;
    auto center = pf::NotificationCenter::defaultCenter();
    // These names must match the ones observePlayer() registers; one added there and not here
    // would keep the overlay listening to a replaced player.
    for (const char* name : { GVAVPlayerNotification_MediaItemDidChange, GVAVPlayerNotification_StateDidChange,
             GVAVPlayerNotification_PeriodicUpdate })
        center->removeObserver(this, name, m_player);
    if (m_observedPictureInPicture)
        m_observedPictureInPicture->removePossibleObserver(m_pictureInPictureToken);
    m_observedPictureInPicture = nullptr;
    m_pictureInPictureToken = nullptr;
}

// Each observation is tied to its sender, so both items must be in place before this runs. A
// missing item simply gets no observation.
void GVVideoPlaybackOverlayView::observeItem()
{
    if (m_avItem)
        observe(pf::PlayerItemAlternateTracksAvailableNotification, m_avItem,
            &GVVideoPlaybackOverlayView::_alternateTracksAvailable);
    if (m_item)
        observe(GVAVPlayerNotification_DurationAvailable, m_item, &GVVideoPlaybackOverlayView::_durationAvailable);
}

void GVVideoPlaybackOverlayView::stopObservingItem()
{
    // Removal is by name and sender, so this has to run while m_avItem and m_item still hold the
    // old objects.
    auto center = pf::NotificationCenter::defaultCenter();
    if (m_avItem)
        center->removeObserver(this, pf::PlayerItemAlternateTracksAvailableNotification, m_avItem);
    if (m_item)
        center->removeObserver(this, GVAVPlayerNotification_DurationAvailable, m_item);
}

void GVVideoPlaybackOverlayView::_itemChanged(const pf::Notification&)
{
    // Old observations go first, then the items are replaced, then the new ones are observed.
    // After another order the old senders could no longer be named.
    stopObservingItem();
    m_item = m_player ? m_player->currentItem() : nullptr;
    auto asset = m_item ? m_item->asset() : nullptr;
    // The platform item is made anew for each change and is null when there is no item or no
    // asset; the picker and the track notification both work on this object.
    m_avItem = asset ? pf::MediaPlayerItem::create(asset) : nullptr;
    // Without an item the scrubber falls back to a duration of 0, unless the delegate answers with
    // another.
    setScrubberDuration(m_item ? m_item->duration() : 0);
    observeItem();
    _updateLoadingIndicator();
}

void GVVideoPlaybackOverlayView::_alternateTracksAvailable(const pf::Notification& notification)
{
    // A late notification from an earlier platform item is ignored, so it cannot change the
    // buttons of the current one.
    if (notification.object() == m_avItem)
        _configureAuxiliaryButtons(true);
}

void GVVideoPlaybackOverlayView::_playbackStateChanged(const pf::Notification&)
{
    if (!m_playPauseButton || !m_player)
        return;
    // The glyph follows what was requested of the player: pause while playback is requested, play
    // otherwise. Both control states are set, so that the glyph does not change while the button
    // is pressed.
    m_playPauseButton->setImage(
        _imageNamed(m_player->isPlaybackRequested() ? "VideoPlayer_Pause" : "VideoPlayer_Play", pf::ControlStateNormal),
        pf::ControlStateNormal);
    m_playPauseButton->setImage(_imageNamed(m_player->isPlaybackRequested() ? "VideoPlayer_Pause" : "VideoPlayer_Play",
                                    pf::ControlStateHighlighted),
        pf::ControlStateHighlighted);
}

// Time.

void GVVideoPlaybackOverlayView::setScrubberDuration(double duration)
{
    if (!m_scrubber)
        return;
    // The delegate may show a different length, for instance that of a section of the video; when
    // it gives no answer the engine's duration stands.
    if (auto delegate = m_delegate.lock())
        duration = delegate->overlayInterpretDuration(*this, duration).value_or(duration);
    m_scrubber->setDuration(duration);
}

// What lies between the thumb and the item's end: at 45 s of a 120 s item it is 75. A value past
// the end gives 0. The scrubber must exist, which the callers check, and its value must be set
// beforehand.
void GVVideoPlaybackOverlayView::setScrubberAvailableDuration()
{
    double duration = m_item ? m_item->duration() : 0;
    m_scrubber->setAvailableDuration(std::max(duration - m_scrubber->value(), 0.0));
}

void GVVideoPlaybackOverlayView::_setScrubberValue(double value)
{
    if (m_scrubber)
        m_scrubber->setValue(static_cast<float>(value));
}

bool GVVideoPlaybackOverlayView::updateTimeBasedValues()
{
    // A hidden overlay does no work on ticks; the scrubber is brought up to date when it is shown.
    if (isHidden() || !m_scrubber)
        return true;
    setScrubberDuration(m_item ? m_item->duration() : 0);
    double current = m_player ? m_player->currentTime() : 0;
    if (auto delegate = m_delegate.lock())
        current = delegate->overlayInterpretCurrentTime(*this, current).value_or(current);
    // The value is set before the available duration, which is computed from it.
    _setScrubberValue(current);
    setScrubberAvailableDuration();
    m_scrubber->setTimeLabelStyle(0);
    return true;
}

// There is no timer here: the ticks are the player's periodic notifications, and the flag only
// decides whether _tick() acts on them. The immediate refresh spares the scrubber a wait for the
// next one.
void GVVideoPlaybackOverlayView::startTicking()
{
    if (m_ticking || !m_player)
        return;
    m_ticking = true;
    updateTimeBasedValues();
}

void GVVideoPlaybackOverlayView::stopTicking()
{
    // The observation stays registered; only the flag keeps the following notifications from
    // moving the scrubber.
    m_ticking = false;
}

void GVVideoPlaybackOverlayView::_tick(const pf::Notification& notification)
{
    auto player = std::dynamic_pointer_cast<GVAVPlayer>(notification.object());
    // Between a change of the player's item and _itemChanged() the two items differ. Such a tick
    // is skipped, as it would set the new item's time against the old item's duration.
    if (m_ticking && player && player->currentItem() == m_item)
        updateTimeBasedValues();
}

void GVVideoPlaybackOverlayView::_durationAvailable(const pf::Notification& notification)
{
    // The null test is needed beside the comparison: with no item, a notification without an
    // object would compare equal and the next line would dereference null.
    if (notification.object() != m_item || !m_item || !m_scrubber)
        return;
    setScrubberDuration(m_item->duration());
    setScrubberAvailableDuration();
}

void GVVideoPlaybackOverlayView::_setOverrideType(int64_t type)
{
    m_overrideType = type;
    _configureTransportControls();
    _configureAuxiliaryButtons(false);
}

// Play and pause.

void GVVideoPlaybackOverlayView::_playPauseButtonTapped(const pf::ObjectRef&)
{
    // The player is toggled only when the overlay handles the transport itself; otherwise the
    // delegate has to act on the event, which is sent either way. The glyph is not touched here
    // but follows the player's state notification.
    if (m_automaticallyHandleTransportControls && m_player)
        m_player->togglePlayPause();
    _notifyDelegateOfUserEvent(EventPlayPause);
}

// Skip buttons: a tap skips, a hold of 0.5 s scans until the release.

uint64_t GVVideoPlaybackOverlayView::skipEventCode(const pf::ObjectRef& sender) const
{
    // Anything that is not the left button counts as forward. The null test keeps a missing sender
    // from matching a left button that has not been built.
    return sender && sender == m_leftButton ? EventSkipBackward : EventSkipForward;
}

// Ending a scan plays, so only a scan this overlay started is ended: a tap on a paused video must leave it paused.
void GVVideoPlaybackOverlayView::endScan()
{
    if (!m_scanning)
        return;
    // Cleared before the call, so that a nested call finds no scan and does not end it twice.
    m_scanning = false;
    if (m_player)
        m_player->endSeek();
}

void GVVideoPlaybackOverlayView::_skipButtonTouchDown(const pf::ObjectRef& sender)
{
    // A press on one skip button while the other is held starts afresh: the pending scan is
    // cancelled and a running one ended, so at most one delayed start is outstanding.
    pf::dispatch::cancelPreviousPerformRequests(this, startSeekingName);
    endScan();
    std::weak_ptr<GVVideoPlaybackOverlayView> weakSelf = self();
    pf::dispatch::performAfterDelay(this, startSeekingName, holdToScanDelay, [weakSelf] {
        if (auto overlay = weakSelf.lock())
            overlay->_startSeeking();
    });
    m_ignoreTouchUp = false;
    // The direction is stored because the delayed _startSeeking() has no sender to ask.
    m_seekForward = sender != m_leftButton;
    sendUserEvent(Begin, skipEventCode(sender));
}

void GVVideoPlaybackOverlayView::_startSeeking()
{
    pf::dispatch::cancelPreviousPerformRequests(this, startSeekingName);
    if (m_player) {
        m_player->startSeek(m_seekForward);
        m_scanning = true;
    }
    // Set even without a player, so that the release after a long hold does not turn into a skip.
    m_ignoreTouchUp = true;
}

void GVVideoPlaybackOverlayView::_skipButtonTouchCancel(const pf::ObjectRef& sender)
{
    pf::dispatch::cancelPreviousPerformRequests(this, startSeekingName);
    endScan();
    sendUserEvent(Cancel, skipEventCode(sender));
}

void GVVideoPlaybackOverlayView::_skipButtonTouchUpInside(const pf::ObjectRef& sender)
{
    // Released after 0.3 s, the pending scan is cancelled here and the skip below runs. Released
    // after 0.8 s, the scan that began at 0.5 s is ended and the touch is reported as cancelled,
    // without a skip.
    pf::dispatch::cancelPreviousPerformRequests(this, startSeekingName);
    endScan();
    if (m_ignoreTouchUp) {
        sendUserEvent(Cancel, skipEventCode(sender));
        return;
    }
    bool left = sender == m_leftButton;
    bool skipBack = left && (prefersSkipOverSeek || !canPlayFastReverse);
    bool skipForward = !left && prefersSkipOverSeek;
    bool toSeekableEnd = !left && canSkipToSeekableEnd && !prefersSkipOverSeek;
    // Unlike play and pause, the 30 second skips do not depend on the automatic handling flag:
    // either skip being chosen is enough.
    if (m_player && (skipBack || skipForward || toSeekableEnd || m_automaticallyHandleTransportControls)) {
        double current = m_player->currentTime();
        if (skipBack) {
            // Held to the start: a skip back at 12 s goes to 0, not to -18.
            m_player->setCurrentTime(std::max(current - skipInterval, 0.0));
        } else if (skipForward) {
            // While nothing is loaded the duration says nothing, so the skip is not held to it.
            double bound = m_player->loadedDuration() == 0 ? std::numeric_limits<double>::max() : m_player->duration();
            // At 100 s of a loaded 110 s video the target of 130 is held to 110; with nothing
            // loaded it stays 130.
            m_player->setCurrentTime(std::min(current + skipInterval, bound));
        } else if (!toSeekableEnd) {
            auto delegate = m_delegate.lock();
            if (left && !(delegate && delegate->overlayShouldAcceptSkipBackwardEvent(*this) == false))
                m_player->previousMediaItem();
            else if (!left && !(delegate && delegate->overlayShouldAcceptSkipForwardEvent(*this) == false))
                m_player->nextMediaItem();
        }
    }
    // A finished skip back ends with code 32, though its touch began with 16; a skip forward
    // begins and ends with 2. A delegate that pairs phases has to allow for this.
    sendUserEvent(End, skipBack ? EventSkippedBack : skipEventCode(sender));
}

// Sliding off the button before the release gives up the skip but still stops a scan; the delegate
// hears an end, not a cancel.
void GVVideoPlaybackOverlayView::_skipButtonTouchUpOutside(const pf::ObjectRef& sender)
{
    pf::dispatch::cancelPreviousPerformRequests(this, startSeekingName);
    endScan();
    sendUserEvent(End, skipEventCode(sender));
}

// Scrubbing. The engine is told that a scrub runs, so that it holds back what a jump of the playhead would set
// off; the playhead follows the thumb alone.

void GVVideoPlaybackOverlayView::detailSliderTrackingDidBegin(pf::DetailSlider&)
{
    // A new scrub within 1.5 s of the last one finds the delayed start still pending. Left alone,
    // it would resume ticking in mid-scrub and pull the thumb from under the finger.
    pf::dispatch::cancelPreviousPerformRequests(this, startTickingName);
    stopTicking();
    if (m_player)
        m_player->setScrubbing(true);
    // Only the full-screen style shows the hint.
    if (m_style == StyleFullscreen)
        _showScrubInstructions();
    if (auto delegate = m_delegate.lock())
        delegate->overlayDidBeginScrubbing(*this);
    sendUserEvent(Begin, EventScrubbing);
}

// The thumb moves in the delegate's time, the player in its own, so the present difference between
// the two is added back. With the player at 100 s shown as 40 s, a thumb at 55 gives 100 - 40 + 55
// = 115. This holds for a delegate that shifts time by a fixed amount.
void GVVideoPlaybackOverlayView::detailSliderDidChangeValue(pf::DetailSlider&, float value)
{
    if (!m_player)
        return;
    double current = m_player->currentTime();
    double target = value;
    if (auto delegate = m_delegate.lock()) {
        if (auto interpreted = delegate->overlayInterpretCurrentTime(*this, current))
            target = current - *interpreted + value;
    }
    m_player->setCurrentTime(target);
}

void GVVideoPlaybackOverlayView::detailSliderDidChangeScrubSpeed(pf::DetailSlider& slider, double)
{
    if (m_scrubInstructions2)
        m_scrubInstructions2->setText(slider.localizedScrubSpeedText());
}

void GVVideoPlaybackOverlayView::detailSliderTrackingDidEnd(pf::DetailSlider&)
{
    scrubbingEnded();
}

// A cancelled scrub ends like a finished one: the playhead stays where the thumb last put it and
// the delegate is told of an end.
void GVVideoPlaybackOverlayView::detailSliderTrackingDidCancel(pf::DetailSlider&)
{
    scrubbingEnded();
}

void GVVideoPlaybackOverlayView::scrubbingEnded()
{
    if (m_player)
        m_player->setScrubbing(false);
    _hideScrubInstructions();
    std::weak_ptr<GVVideoPlaybackOverlayView> weakSelf = self();
    // Ticking waits, so that updates arriving just after the scrub do not move the thumb. The call
    // is filed under the name that the next scrub cancels.
    pf::dispatch::performAfterDelay(this, startTickingName, resumeTickingDelay, [weakSelf] {
        if (auto overlay = weakSelf.lock())
            overlay->startTicking();
    });
    if (auto delegate = m_delegate.lock())
        delegate->overlayDidEndScrubbing(*this);
    sendUserEvent(End, EventScrubbing);
}

void GVVideoPlaybackOverlayView::_showScrubInstructions()
{
    // The hint explains fine scrubbing, so it is left out when the slider offers none for this
    // duration.
    if (!m_scrubber || !m_scrubInstructions1 || !m_scrubInstructions2 || !m_topBarBackdropView
        || !m_scrubber->fineScrubbingAvailableForDuration(m_scrubber->duration()))
        return;
    m_scrubInstructions2->setText(m_scrubber->localizedScrubSpeedText());
    // The labels are unhidden at alpha 0, so that they can be laid out unseen before they fade in.
    for (const auto& line : { m_scrubInstructions1, m_scrubInstructions2 }) {
        line->setHidden(false);
        line->setAlpha(0);
    }
    // The constraint doubles as the mark that the hint is up, so the bar is not tied to the labels
    // a second time.
    if (!m_topBarBottomConstraint) {
        m_topBarBottomConstraint
            = m_topBarBackdropView->bottomAnchor().constraintEqualToAnchor(m_scrubInstructions2->bottomAnchor(), 5);
        // Running the layout inside the block is what animates the bar's growth to 5 points below
        // the second line.
        pf::View::animate(hintDuration, [this] {
            m_topBarBackdropView->addConstraint(m_topBarBottomConstraint);
            layoutIfNeeded();
        });
    }
    auto first = m_scrubInstructions1, second = m_scrubInstructions2;
    // The fade starts when the bar is halfway through its growth and ends at 0.45 s, so the text
    // appears in room already made.
    pf::View::animate(hintDuration, hintFadeDelay, 0, [first, second] {
        first->setAlpha(1);
        second->setAlpha(1);
    });
}

void GVVideoPlaybackOverlayView::_hideScrubInstructions()
{
    // Without the constraint the hint is not up, as in the inline style or where it was left out,
    // and there is nothing to undo.
    if (!m_topBarBottomConstraint)
        return;
    // The member is emptied before the animation, which keeps the old constraint in its closure; a
    // scrub that begins meanwhile can then install its own.
    auto constraint = std::move(m_topBarBottomConstraint);
    m_topBarBottomConstraint = nullptr;
    auto first = m_scrubInstructions1, second = m_scrubInstructions2;
    pf::View::animate(
        hintDuration,
        [this, constraint, first, second] {
            if (m_topBarBackdropView)
                m_topBarBackdropView->removeConstraint(constraint);
            layoutIfNeeded();
            first->setAlpha(0);
            second->setAlpha(0);
        },
        [first, second](bool) {
            // Hiding waits for the completion, since doing it at once would cut off the fade.
            first->setHidden(true);
            second->setHidden(true);
        });
}

// The other buttons.

void GVVideoPlaybackOverlayView::_scaleButtonTapped(const pf::ObjectRef&)
{
    // The scale toggles between 0 and 1, and any other value goes to 0. The delegate is told
    // afterwards and so can read the new scale.
    if (m_player)
        m_player->setVideoScale(m_player->videoScale() == 0 ? 1 : 0);
    _notifyDelegateOfUserEvent(EventScale);
    if (auto delegate = m_delegate.lock())
        delegate->overlayTappedScaleModeButton(*this);
}

void GVVideoPlaybackOverlayView::_fullscreenButtonTapped(const pf::ObjectRef&)
{
    // The overlay does not change the screen mode itself; it leaves that to the delegate and then
    // reports the tap.
    if (auto delegate = m_delegate.lock())
        delegate->overlayTappedFullscreenButton(*this);
    _notifyDelegateOfUserEvent(EventScreenMode);
}

void GVVideoPlaybackOverlayView::_pictureInPictureButtonTapped(const pf::ObjectRef&)
{
    if (auto delegate = m_delegate.lock())
        delegate->overlayTappedPictureInPictureButton(*this);
    // The same code as the fullscreen button, so only the delegate call above tells the two taps
    // apart.
    _notifyDelegateOfUserEvent(EventScreenMode);
}

void GVVideoPlaybackOverlayView::_doneButtonTapped(const pf::ObjectRef&)
{
    // This action sends no user event of its own.
    if (auto delegate = m_delegate.lock())
        delegate->overlayTappedBackButton(*this);
}

void GVVideoPlaybackOverlayView::_wavryButtonTapped(const pf::ObjectRef&)
{
    pf::MediaControlsScreen::present(true);
}

// The audio and subtitles picker.

void GVVideoPlaybackOverlayView::_audioAndSubtitlesButtonTapped(const pf::ObjectRef&)
{
    // A controller that is set means the picker is up, so a further tap does not open a second
    // one.
    if (m_audioAndSubtitlesController)
        return;
    // The overlay owns the picker, so a strong reference in the picker's dismissal callback could
    // keep both alive in a cycle.
    std::weak_ptr<GVVideoPlaybackOverlayView> weakSelf = self();
    auto picker = pf::AudioAndSubtitlesPickerController::create(m_avItem, [weakSelf] {
        if (auto overlay = weakSelf.lock())
            overlay->_handleDismissAudioAndSubtitlesController();
    });
    // Stored before the presentation, as the dismissal handler does nothing without it and hit
    // testing widens while it is set.
    m_audioAndSubtitlesController = picker;
    if (isPad()) {
        picker->setModalPresentationStyle(pf::ModalPresentationStyle::Popover);
        picker->setPreferredContentSize({ 320, 400 });
    } else {
        picker->setModalPresentationStyle(pf::ModalPresentationStyle::OverFullScreen);
    }
    // The matching end is sent by _handleDismissAudioAndSubtitlesController().
    sendUserEvent(Begin, EventAudioAndSubtitlesPicker);
    picker->setOrientationSource(m_viewControllerForModalPresentationOrientation.lock());
    presentAudioAndSubtitlesPicker(picker);
}

void GVVideoPlaybackOverlayView::presentAudioAndSubtitlesPicker(
    const std::shared_ptr<pf::AudioAndSubtitlesPickerController>& picker)
{
    // The popover is set up before it is presented, so that this overlay is already its delegate
    // when the presentation callbacks arrive.
    if (auto popover = picker->popoverPresentationController()) {
        popover->setSourceView(m_audioAndSubtitlesButton);
        popover->setSourceRect(m_audioAndSubtitlesButton ? m_audioAndSubtitlesButton->bounds() : pf::Rect());
        popover->setDelegate(self());
        popover->setOverrideTraitCollection(traitCollection());
    }
    // A view cannot present, so the nearest view controller up the responder chain does it.
    std::shared_ptr<pf::ViewController> presenter;
    for (auto responder = nextResponder(); responder && !presenter; responder = responder->nextResponder())
        presenter = std::dynamic_pointer_cast<pf::ViewController>(responder);
    // Reset before presenting, because willPresentWithAdaptiveStyle() may set it during the call
    // and it is read right after.
    m_pickerShownAsPopover = false;
    if (presenter)
        presenter->presentViewController(picker, true);
    // A popover paused playback as it was about to show.
    if (!m_pickerShownAsPopover)
        pausePlaybackForPicker();
}

std::optional<pf::ModalPresentationStyle>
GVVideoPlaybackOverlayView::adaptivePresentationStyleForPresentationController(pf::PopoverPresentationController&)
{
    return pf::ModalPresentationStyle::OverFullScreen;
}

void GVVideoPlaybackOverlayView::willPresentWithAdaptiveStyle(
    pf::PopoverPresentationController&, pf::ModalPresentationStyle style, pf::TransitionCoordinator&)
{
    if (style != pf::ModalPresentationStyle::Popover)
        return;
    // Tells the presenting method that the pause is done. A second one would find the video
    // already paused, record that nothing was playing and lose the resume.
    m_pickerShownAsPopover = true;
    pausePlaybackForPicker();
}

void GVVideoPlaybackOverlayView::popoverPresentationControllerDidDismissPopover(pf::PopoverPresentationController&)
{
    _handleDismissAudioAndSubtitlesController();
}

void GVVideoPlaybackOverlayView::pausePlaybackForPicker()
{
    // Read before the pause, which would change the answer; a video that was already paused
    // therefore stays paused after the picker closes.
    m_shouldResumePlayback = m_player && m_player->isPlaybackActive();
    if (m_player)
        m_player->pause();
}

void GVVideoPlaybackOverlayView::_handleDismissAudioAndSubtitlesController()
{
    // Both the picker's own callback and the popover's dismissal lead here. The first clears the
    // controller and the second returns, so playback resumes once and one end event goes out.
    if (!m_audioAndSubtitlesController)
        return;
    m_audioAndSubtitlesController = nullptr;
    if (m_shouldResumePlayback && m_player)
        m_player->play();
    if (auto delegate = m_delegate.lock())
        delegate->overlayDidDismissAlternateTracksPicker(*this);
    sendUserEvent(End, EventAudioAndSubtitlesPicker);
}
