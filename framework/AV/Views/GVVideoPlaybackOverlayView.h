#pragma once

#include "framework/AV/Views/GVKnockoutButton.h"
#include "framework/AV/Views/GVVideoOverlay.h"
#include "framework/AV/Views/GVVideoOverlayDelegate.h"
#include "platform/av/AudioAndSubtitlesPickerController.h"
#include "platform/av/DetailSlider.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaRouteController.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/av/VolumeController.h"
#include "platform/av/VolumeSlider.h"
#include "platform/graphics/Image.h"
#include "platform/notifications/Notification.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BackdropView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StatusBarView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The group name both bars' backdrops carry (spelt so).
extern const char* const MPVideoOverlayViewBackdropGroupName;

// The transport overlay over a playing video: frosted bars with a scrubber, transport buttons, a volume slider and
// auxiliary buttons, bound to one player engine. Style 1 is a single thin bar for a video shown inside other
// content; style 2 (the default) has a top bar with the status bar, Done and the scrubber, and a bottom bar with the
// transport row and the auxiliary row. Touches outside the bars fall through to the video beneath. Made by create()
// only, so that it can hand itself to its controls. Main thread only.
class GVVideoPlaybackOverlayView : public pf::View,
                                   public GVVideoOverlay,
                                   public pf::DetailSliderDelegate,
                                   public pf::MediaRouteControllerDelegate,
                                   public pf::VolumeControllerDelegate,
                                   public pf::PopoverPresentationControllerDelegate {
public:
    enum Style : int64_t { StyleInline = 1, StyleFullscreen = 2 };

    // Style 0 builds the full-screen style.
    static std::shared_ptr<GVVideoPlaybackOverlayView> create(const pf::Rect& frame, int64_t style = StyleFullscreen);
    ~GVVideoPlaybackOverlayView() override;

    int64_t style() const { return m_style; }
    // A new style builds its bars; the current one changes nothing.
    void setStyle(int64_t);

    bool automaticallyHandleTransportControls() const { return m_automaticallyHandleTransportControls; }
    void setAutomaticallyHandleTransportControls(bool handles) { m_automaticallyHandleTransportControls = handles; }
    bool allowsScrubbing() const { return m_scrubber && m_scrubber->allowsScrubbing(); }
    void setAllowsScrubbing(bool);
    bool allowsDetailScrubbing() const { return m_scrubber && m_scrubber->allowsDetailScrubbing(); }
    void setAllowsDetailScrubbing(bool);
    bool allowsExitFromFullscreen() const { return m_allowsExitFromFullscreen; }
    void setAllowsExitFromFullscreen(bool);
    bool allowsPictureInPicture() const { return m_allowsPictureInPicture; }
    void setAllowsPictureInPicture(bool);
    bool allowsAudioAndSubtitles() const { return m_allowsAudioAndSubtitles; }
    void setAllowsAudioAndSubtitles(bool allows) { m_allowsAudioAndSubtitles = allows; }
    // The constant of the bottom bar's height constraint; 0 before the first constraint pass.
    double bottomBarHeight() const;
    std::shared_ptr<pf::ViewController> viewControllerForModalPresentationOrientation() const
    {
        return m_viewControllerForModalPresentationOrientation.lock();
    }
    void setViewControllerForModalPresentationOrientation(const std::shared_ptr<pf::ViewController>& controller)
    {
        m_viewControllerForModalPresentationOrientation = controller;
    }

    // GVVideoOverlay.
    bool updateTimeBasedValues() override;
    void startTicking() override;
    void stopTicking() override;
    void setDesiredParts(uint64_t parts, bool) override { m_desiredParts = parts; }
    void setVisibleParts(uint64_t parts, bool) override { m_visibleParts = parts; }
    void showAlternateTracks() override { }
    void hideAlternateTracks() override { }
    bool allowsWirelessPlayback() const override { return m_allowsWirelessPlayback; }
    void setAllowsWirelessPlayback(bool allows) override { m_allowsWirelessPlayback = allows; }
    bool navigationBarHidden() const override { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden) override { m_navigationBarHidden = hidden; }
    std::shared_ptr<GVAVPlayer> player() const override { return m_player; }
    // Takes the player's current item, the loading indicator and the transport glyphs from it, and ticks with it.
    void setPlayer(const std::shared_ptr<GVAVPlayer>&) override;
    // No navigation bar.
    std::shared_ptr<pf::View> navigationBar() const override { return nullptr; }
    std::shared_ptr<GVVideoOverlayDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVVideoOverlayDelegate>& delegate) override { m_delegate = delegate; }
    std::shared_ptr<GVPlayerItem> item() const override { return m_item; }
    void setItem(const std::shared_ptr<GVPlayerItem>& item) override { m_item = item; }
    uint64_t desiredParts() const override { return m_desiredParts; }
    uint64_t visibleParts() const override { return m_visibleParts; }
    uint64_t disabledParts() const override { return m_disabledParts; }
    void setDisabledParts(uint64_t parts) override { m_disabledParts = parts; }

    // The base behaviour, then the volume indicator looks again; showing refreshes the scrubber at once.
    void setHidden(bool) override;
    void setHidden(bool hidden, bool animated);
    void setHidden(bool hidden, bool animated, std::function<void(bool finished)> completion);
    // Ignores touches in the whole application while it runs (0.2 s animated, else at once) and moves the alpha of
    // the overlay, the scrubber and the volume slider to 0 or 1 beside `alongside`. A show unhides at once at alpha
    // 0 and fades in; a hide fades out and hides at the end. The completion runs last.
    void setHidden(
        bool hidden, bool animated, std::function<void()> alongside, std::function<void(bool finished)> completion);

    void setBounds(const pf::Rect&) override;
    void setFrame(const pf::Rect&) override;
    void traitCollectionDidChange(const std::optional<pf::TraitCollection>& previous) override;
    // Inside while the audio and subtitles picker is shown, else only inside one of the bars.
    bool pointInside(pf::Point) override;
    // Dismisses a shown picker first.
    void removeFromSuperview() override;
    void didMoveToWindow() override;
    void updateConstraints() override;
    void layoutSubviews() override;

    void _updateTopBarBoundsBasedConstraints();
    // Installs the buttons of one bar, 20 points apart, in the bar's items slot; an equal list changes nothing.
    void _setButtons(const std::vector<std::shared_ptr<pf::Button>>& buttons,
        const std::shared_ptr<pf::BackdropView>& bar, bool animated);
    void _configureAuxiliaryButtons(bool animated);
    void _configureTransportControls();
    void _updateScaleButton();
    void _updateWavryButton();
    void _updateVolumeImage(float volume);
    void _updateLoadingIndicator();
    bool _shouldHideStatusBar() const;

    std::shared_ptr<pf::BackdropView> _newFrostedGlassBackdropView() const;
    // The image of that name from the bundle that holds this class (else the host artwork's stand-in).
    static std::shared_ptr<pf::Image> _imageNamed(const pf::String& name);
    // One cache for the process, keyed by name and state: white for normal and highlighted, white at 0.45 for
    // disabled.
    static std::shared_ptr<pf::Image> _imageNamed(const pf::String& name, uint64_t controlState);

    // The picker's controller while it is shown; the picker's presentation sets and clears it.
    const std::shared_ptr<pf::ViewController>& audioAndSubtitlesController() const
    {
        return m_audioAndSubtitlesController;
    }
    void _setAudioAndSubtitlesController(std::shared_ptr<pf::ViewController> controller)
    {
        m_audioAndSubtitlesController = std::move(controller);
    }

    // The controls and guides, for whoever drives or inspects them.
    const std::shared_ptr<pf::DetailSlider>& scrubber() const { return m_scrubber; }
    const std::shared_ptr<pf::BackdropView>& topBarBackdropView() const { return m_topBarBackdropView; }
    const std::shared_ptr<pf::BackdropView>& bottomBarBackdropView() const { return m_bottomBarBackdropView; }
    const std::shared_ptr<GVKnockoutButton>& playPauseButton() const { return m_playPauseButton; }
    const std::shared_ptr<GVKnockoutButton>& fullscreenButton() const { return m_fullscreenButton; }
    const std::shared_ptr<GVKnockoutButton>& pictureInPictureButton() const { return m_pictureInPictureButton; }
    const std::shared_ptr<GVKnockoutButton>& wavryButton() const { return m_wavryButton; }
    const std::shared_ptr<pf::StatusBarView>& statusBar() const { return m_statusBar; }
    const std::shared_ptr<GVKnockoutButton>& doneButton() const { return m_doneButton; }
    const std::shared_ptr<pf::ActivityIndicatorView>& loadingIndicator() const { return m_loadingIndicator; }
    const std::shared_ptr<pf::Label>& loadingLabel() const { return m_loadingLabel; }
    const std::shared_ptr<GVKnockoutButton>& scaleButton() const { return m_scaleButton; }
    const std::shared_ptr<pf::Label>& scrubInstructions1() const { return m_scrubInstructions1; }
    const std::shared_ptr<pf::Label>& scrubInstructions2() const { return m_scrubInstructions2; }
    const std::shared_ptr<pf::VolumeSlider>& volumeSlider() const { return m_volumeSlider; }
    const std::shared_ptr<GVKnockoutButton>& leftButton() const { return m_leftButton; }
    const std::shared_ptr<GVKnockoutButton>& rightButton() const { return m_rightButton; }
    const std::shared_ptr<GVKnockoutButton>& audioAndSubtitlesButton() const { return m_audioAndSubtitlesButton; }
    const std::shared_ptr<pf::MediaRouteController>& wavryController() const { return m_wavryController; }
    const std::shared_ptr<pf::VolumeController>& volumeController() const { return m_volumeController; }
    const std::shared_ptr<pf::View>& topBarLayoutGuide() const { return m_topBarLayoutGuide; }
    const std::shared_ptr<pf::View>& topBarItemsGuide() const { return m_topBarItemsGuide; }
    const std::shared_ptr<pf::View>& bottomBarTopLayoutGuide() const { return m_bottomBarTopLayoutGuide; }
    const std::shared_ptr<pf::View>& bottomBarBottomLayoutGuide() const { return m_bottomBarBottomLayoutGuide; }
    const std::shared_ptr<pf::View>& bottomBarItemsGuide() const { return m_bottomBarItemsGuide; }
    const std::vector<std::shared_ptr<pf::Button>>& topItems() const { return m_topItems; }
    const std::vector<std::shared_ptr<pf::Button>>& bottomItems() const { return m_bottomItems; }
    const pf::LayoutConstraints& topItemsConstraints() const { return m_topItemsConstraints; }
    const pf::LayoutConstraints& bottomItemsConstraints() const { return m_bottomItemsConstraints; }
    const pf::LayoutConstraints& topBarTraitCollectionConstraints() const { return m_topBarTraitCollectionConstraints; }
    const std::shared_ptr<pf::LayoutConstraint>& volumeSliderWidthConstraint() const
    {
        return m_volumeSliderWidthConstraint;
    }
    double previousTopBarMargin() const { return m_previousTopBarMargin; }
    bool isTicking() const { return m_ticking; }
    int64_t overrideType() const { return m_overrideType; }

    // The controls' actions, reached through the class's method table by the selector of the same name.
    void _playPauseButtonTapped(const pf::ObjectRef& sender);
    void _skipButtonTouchDown(const pf::ObjectRef& sender);
    void _skipButtonTouchCancel(const pf::ObjectRef& sender);
    void _skipButtonTouchUpInside(const pf::ObjectRef& sender);
    void _skipButtonTouchUpOutside(const pf::ObjectRef& sender);
    void _startSeeking();
    void _scaleButtonTapped(const pf::ObjectRef& sender);
    void _fullscreenButtonTapped(const pf::ObjectRef& sender);
    void _pictureInPictureButtonTapped(const pf::ObjectRef& sender);
    void _doneButtonTapped(const pf::ObjectRef& sender);
    void _wavryButtonTapped(const pf::ObjectRef& sender);
    void _audioAndSubtitlesButtonTapped(const pf::ObjectRef& sender);
    // Reports the control's touches as user event 0.
    void _observeControl(pf::Control&);
    void _buttonInteractionBegan(const pf::ObjectRef& sender);
    void _buttonInteractionCanceled(const pf::ObjectRef& sender);
    void _buttonInteractionEnded(const pf::ObjectRef& sender);
    // Begin and end back to back.
    void _notifyDelegateOfUserEvent(uint64_t event);

    // pf::DetailSliderDelegate.
    void detailSliderDidChangeValue(pf::DetailSlider&, float value) override;
    void detailSliderDidChangeScrubSpeed(pf::DetailSlider&, double speed) override;
    void detailSliderTrackingDidBegin(pf::DetailSlider&) override;
    void detailSliderTrackingDidEnd(pf::DetailSlider&) override;
    void detailSliderTrackingDidCancel(pf::DetailSlider&) override;
    void _showScrubInstructions();
    void _hideScrubInstructions();

    // The argument is not read.
    void _itemChanged(const pf::Notification&);
    void _playbackStateChanged(const pf::Notification&);
    void _tick(const pf::Notification&);
    void _durationAvailable(const pf::Notification&);
    void _alternateTracksAvailable(const pf::Notification&);
    void _setOverrideType(int64_t);
    void _handleDismissAudioAndSubtitlesController();

    // pf::PopoverPresentationControllerDelegate: where the picker cannot be a popover it covers the screen.
    std::optional<pf::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        pf::PopoverPresentationController&) override;
    void willPresentWithAdaptiveStyle(
        pf::PopoverPresentationController&, pf::ModalPresentationStyle, pf::TransitionCoordinator&) override;
    void popoverPresentationControllerDidDismissPopover(pf::PopoverPresentationController&) override;
    // The platform item made from the current item's asset; it answers the alternate-track counts.
    const std::shared_ptr<pf::MediaPlayerItem>& avItem() const { return m_avItem; }
    // Whether a scan this overlay started on a held skip button is still running.
    bool isScanning() const { return m_scanning; }
    // Accepts only an existing layout constraint; for tests of the hint.
    const std::shared_ptr<pf::LayoutConstraint>& topBarBottomConstraint() const { return m_topBarBottomConstraint; }

    // pf::VolumeControllerDelegate.
    void volumeControllerVolumeValueDidChange(pf::VolumeController&, double volume) override;
    // pf::MediaRouteControllerDelegate.
    void routingControllerAvailableRoutesDidChange(pf::MediaRouteController&) override;

    pf::String className() const override { return "GVVideoPlaybackOverlayView"; }

private:
    GVVideoPlaybackOverlayView(const pf::Rect& frame);
    void initialize(int64_t style);
    std::shared_ptr<GVVideoPlaybackOverlayView> self();
    std::shared_ptr<GVKnockoutButton> makeButton() const;
    // The button with its tap action, observed for user events unless told otherwise.
    std::shared_ptr<GVKnockoutButton> tappable(
        std::shared_ptr<GVKnockoutButton>, const char* action, bool observed = true);
    void buildCommonPart();
    void buildSharedControls();
    void buildInlineStyle();
    void buildFullscreenStyle();
    void updateInlineConstraints();
    void updateFullscreenConstraints();
    bool isPortraitPhone() const;
    void setScrubberDuration(double);
    void setScrubberAvailableDuration();
    using NotificationHandler = void (GVVideoPlaybackOverlayView::*)(const pf::Notification&);
    // Filed under the overlay, so that the player's and the item's observations can be dropped by name and sender.
    void observe(const char* name, const pf::ObjectRef& sender, NotificationHandler);
    void observePlayer();
    void stopObservingPlayer();
    void observeItem();
    void stopObservingItem();
    void endScan();
    void finishSkipTouch(const pf::ObjectRef& sender, bool inside);
    uint64_t skipEventCode(const pf::ObjectRef& sender) const;
    void scrubbingEnded();
    void sendUserEvent(int phase, uint64_t event);
    void _setScrubberValue(double);
    void presentAudioAndSubtitlesPicker(const std::shared_ptr<pf::AudioAndSubtitlesPickerController>&);
    void pausePlaybackForPicker();

    std::shared_ptr<pf::DetailSlider> m_scrubber;
    std::shared_ptr<pf::BackdropView> m_topBarBackdropView;
    std::shared_ptr<pf::BackdropView> m_bottomBarBackdropView;
    std::shared_ptr<GVKnockoutButton> m_playPauseButton;
    std::shared_ptr<GVKnockoutButton> m_fullscreenButton;
    std::shared_ptr<GVKnockoutButton> m_pictureInPictureButton;
    std::shared_ptr<GVKnockoutButton> m_wavryButton;
    std::shared_ptr<pf::StatusBarView> m_statusBar;
    std::shared_ptr<GVKnockoutButton> m_doneButton;
    std::shared_ptr<pf::ActivityIndicatorView> m_loadingIndicator;
    std::shared_ptr<pf::Label> m_loadingLabel;
    std::shared_ptr<GVKnockoutButton> m_scaleButton;
    std::shared_ptr<pf::Label> m_scrubInstructions1;
    std::shared_ptr<pf::Label> m_scrubInstructions2;
    std::shared_ptr<pf::VolumeSlider> m_volumeSlider;
    std::shared_ptr<GVKnockoutButton> m_leftButton;
    std::shared_ptr<GVKnockoutButton> m_rightButton;
    std::shared_ptr<GVKnockoutButton> m_audioAndSubtitlesButton;
    std::shared_ptr<pf::MediaRouteController> m_wavryController;
    std::shared_ptr<pf::VolumeController> m_volumeController;
    std::shared_ptr<pf::View> m_topBarLayoutGuide;
    std::shared_ptr<pf::View> m_topBarItemsGuide;
    std::shared_ptr<pf::View> m_bottomBarTopLayoutGuide;
    std::shared_ptr<pf::View> m_bottomBarBottomLayoutGuide;
    std::shared_ptr<pf::View> m_bottomBarItemsGuide;
    std::shared_ptr<pf::ViewController> m_audioAndSubtitlesController;
    std::shared_ptr<pf::MediaPlayerItem> m_avItem;
    std::shared_ptr<pf::PictureInPictureController> m_observedPictureInPicture;
    pf::PictureInPictureController::ObserverToken m_pictureInPictureToken;
    bool m_scanning { false };
    bool m_pickerShownAsPopover { false };
    bool m_ticking { false };
    bool m_ignoreTouchUp { false };
    bool m_shouldResumePlayback { false };
    bool m_seekForward { false };
    int64_t m_overrideType { 0 };
    std::shared_ptr<pf::LayoutConstraint> m_topBarBottomConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_topBarHeightConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_topBarLayoutGuideHeightConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_topItemsTopConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_topItemsTrailingConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_bottomBarHeightConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_bottomItemsBottomConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_bottomItemsLeftConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_bottomItemsRightConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_volumeSliderRightConstraint;
    std::shared_ptr<pf::LayoutConstraint> m_volumeSliderWidthConstraint;
    pf::LayoutConstraints m_topItemsConstraints;
    pf::LayoutConstraints m_bottomItemsConstraints;
    double m_previousTopBarMargin { 0 };
    pf::LayoutConstraints m_topBarTraitCollectionConstraints;
    std::vector<std::shared_ptr<pf::Button>> m_topItems;
    std::vector<std::shared_ptr<pf::Button>> m_bottomItems;
    bool m_allowsWirelessPlayback { false };
    bool m_navigationBarHidden { false };
    bool m_automaticallyHandleTransportControls { false };
    bool m_allowsExitFromFullscreen { false };
    bool m_allowsPictureInPicture { false };
    bool m_allowsAudioAndSubtitles { false };
    std::weak_ptr<GVVideoOverlayDelegate> m_delegate;
    std::shared_ptr<GVAVPlayer> m_player;
    std::shared_ptr<GVPlayerItem> m_item;
    uint64_t m_disabledParts { 0 };
    uint64_t m_desiredParts { 0 };
    uint64_t m_visibleParts { 0 };
    int64_t m_style { 0 };
    std::weak_ptr<pf::ViewController> m_viewControllerForModalPresentationOrientation;
};
