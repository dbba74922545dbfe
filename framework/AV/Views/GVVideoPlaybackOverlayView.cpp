// The overlay itself: creation, visibility and hit testing, the frosted material, the image cache, the status-bar
// rule and the loading indicator. The bars and their layout are in GVVideoPlaybackOverlayViewLayout.cpp.

#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "framework/AV/Views/GVVideoImages.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/av/VolumeHUDController.h"
#include "platform/dispatch/DelayedPerform.h"
#include "platform/fs/Bundle.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <map>

// Every backdrop made by _newFrostedGlassBackdropView carries this one group name.
const char* const MPVideoOverlayViewBackdropGroupName = "MPVideoOverlayViewBackgroupGroupName";

namespace {

constexpr int64_t frostedGlassStyle = 2030;
// Shared by disabled button images and the loading indicator, so both look equally faded.
constexpr double disabledAlpha = 0.45;

// Texts are looked up in the main bundle, whereas images go through GVVideoImageNamed, which
// starts from the bundle of the loaded module.
pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

} // namespace

// Does no more than set the frame. The remaining setup needs shared_from_this, which is unusable
// until a shared_ptr owns the object.
GVVideoPlaybackOverlayView::GVVideoPlaybackOverlayView(const pf::Rect& frame)
    : pf::View(frame)
{
}

// Two steps in a fixed order: the shared_ptr takes ownership first, then initialize can hand out
// references to the overlay as delegate and observer.
std::shared_ptr<GVVideoPlaybackOverlayView> GVVideoPlaybackOverlayView::create(const pf::Rect& frame, int64_t style)
{
    std::shared_ptr<GVVideoPlaybackOverlayView> overlay(new GVVideoPlaybackOverlayView(frame));
    overlay->initialize(style);
    return overlay;
}

// Valid only while a shared_ptr owns the overlay, so neither the constructor nor the destructor
// may call it.
std::shared_ptr<GVVideoPlaybackOverlayView> GVVideoPlaybackOverlayView::self()
{
    return std::static_pointer_cast<GVVideoPlaybackOverlayView>(shared_from_this());
}

void GVVideoPlaybackOverlayView::initialize(int64_t style)
{
    setOpaque(false);
    m_automaticallyHandleTransportControls = true;
    m_allowsAudioAndSubtitles = true;
    // A style of 0 means the caller has no preference and gets the full-screen style.
    setStyle(style == 0 ? StyleFullscreen : style);
    m_wavryController = pf::MediaRouteController::create(className());
    m_wavryController->setDelegate(self());
    m_volumeController = pf::VolumeController::create();
    // The delegate is in place before the value is refreshed, so a change reported by the refresh
    // can reach volumeControllerVolumeValueDidChange.
    m_volumeController->setDelegate(self());
    m_volumeController->updateVolumeValue();
    // Route and application notices reconfigure the route button and route discovery.
    auto center = pf::NotificationCenter::defaultCenter();
    // The observers hold the overlay weakly. A strong capture would let the notification center
    // keep it alive, and the destructor that removes the observers would not run.
    std::weak_ptr<GVVideoPlaybackOverlayView> weakSelf = self();
    auto routesChanged = [weakSelf](const pf::Notification&) {
        if (auto overlay = weakSelf.lock()) {
            overlay->_configureAuxiliaryButtons(true);
            overlay->_updateWavryButton();
        }
    };
    center->addObserver(this, routesChanged, pf::SystemAudioControllerActiveAudioRouteDidChangeNotification,
        pf::SystemAudioController::shared());
    center->addObserver(
        this, routesChanged, pf::MediaRouteControllerAvailableRoutesDidChangeNotification, m_wavryController);
    // Route discovery stops in the background. The foreground observer restarts it only if the
    // overlay is in a window, the same condition didMoveToWindow applies.
    center->addObserver(
        this,
        [weakSelf](const pf::Notification&) {
            if (auto overlay = weakSelf.lock())
                overlay->m_wavryController->setDiscoveryMode(0);
        },
        pf::ApplicationDidEnterBackgroundNotification, nullptr);
    center->addObserver(
        this,
        [weakSelf](const pf::Notification&) {
            if (auto overlay = weakSelf.lock(); overlay && overlay->window())
                overlay->m_wavryController->setDiscoveryMode(1);
        },
        pf::ApplicationWillEnterForegroundNotification, nullptr);
}

// Unhooks the overlay from everything that could still call it, since controllers, scrubber and
// buttons may be held elsewhere and outlive it. The observers were registered under this pointer,
// so one call removes them all.
GVVideoPlaybackOverlayView::~GVVideoPlaybackOverlayView()
{
    pf::NotificationCenter::defaultCenter()->removeObserver(this);
    pf::dispatch::cancelPreviousPerformRequests(this);
    if (m_observedPictureInPicture)
        m_observedPictureInPicture->removePossibleObserver(m_pictureInPictureToken);
    if (m_wavryController)
        m_wavryController->setDelegate(nullptr);
    if (m_volumeController)
        m_volumeController->setDelegate(nullptr);
    if (m_scrubber)
        m_scrubber->setDelegate(nullptr);
    // Buttons may not have been made, hence the null test.
    for (const auto& button : { m_doneButton, m_leftButton, m_playPauseButton, m_rightButton, m_audioAndSubtitlesButton,
             m_scaleButton, m_fullscreenButton, m_pictureInPictureButton, m_wavryButton }) {
        if (button)
            button->removeTarget(nullptr, pf::String(), pf::ControlEventAllEvents);
    }
}

// The value is held by the scrubber alone, so a call made while there is no scrubber has no
// effect.
void GVVideoPlaybackOverlayView::setAllowsScrubbing(bool allows)
{
    if (m_scrubber)
        m_scrubber->setAllowsScrubbing(allows);
}

void GVVideoPlaybackOverlayView::setAllowsDetailScrubbing(bool allows)
{
    if (m_scrubber)
        m_scrubber->setAllowsDetailScrubbing(allows);
}

// An unchanged value returns early and spares the auxiliary buttons a reconfiguration.
void GVVideoPlaybackOverlayView::setAllowsExitFromFullscreen(bool allows)
{
    if (allows == m_allowsExitFromFullscreen)
        return;
    m_allowsExitFromFullscreen = allows;
    _configureAuxiliaryButtons(true);
}

void GVVideoPlaybackOverlayView::setAllowsPictureInPicture(bool allows)
{
    if (allows == m_allowsPictureInPicture)
        return;
    m_allowsPictureInPicture = allows;
    _configureAuxiliaryButtons(true);
}

// Reads the constant of the height constraint, not the laid-out frame, and gives 0 while that
// constraint does not exist.
double GVVideoPlaybackOverlayView::bottomBarHeight() const
{
    return m_bottomBarHeightConstraint ? m_bottomBarHeightConstraint->constant() : 0;
}

// Visibility and touches.

void GVVideoPlaybackOverlayView::setHidden(bool hidden)
{
    pf::View::setHidden(hidden);
    pf::VolumeHUDController::shared().update();
    // Brings duration and position up to date whenever the overlay is shown.
    if (!hidden)
        updateTimeBasedValues();
}

void GVVideoPlaybackOverlayView::setHidden(bool hidden, bool animated)
{
    setHidden(hidden, animated, {}, {});
}

void GVVideoPlaybackOverlayView::setHidden(bool hidden, bool animated, std::function<void(bool)> completion)
{
    setHidden(hidden, animated, {}, std::move(completion));
}

// The shorter animated forms end up here. Interaction events are ignored from the start until
// finish runs, and the begin and end calls must stay balanced or the whole application would stop
// responding to touches.
void GVVideoPlaybackOverlayView::setHidden(
    bool hidden, bool animated, std::function<void()> alongside, std::function<void(bool)> completion)
{
    auto application = pf::Application::sharedApplication();
    application->beginIgnoringInteractionEvents();
    double alpha = hidden ? 0 : 1;
    // Scrubber and volume slider get the alpha explicitly, alongside the overlay's own. The
    // caller's extra changes run in the same block and so animate with the fade.
    auto fade = [this, alpha, alongside = std::move(alongside)] {
        setAlpha(alpha);
        if (m_scrubber)
            m_scrubber->setAlpha(alpha);
        if (m_volumeSlider)
            m_volumeSlider->setAlpha(alpha);
        if (alongside)
            alongside();
    };
    // The hidden flag is set only here, after the fade, because a view hidden at the start would
    // vanish at once. The overlay is held weakly, yet interaction is restored and the completion
    // called even if it is gone by then.
    auto finish = [weakSelf = std::weak_ptr<GVVideoPlaybackOverlayView>(self()), hidden, application,
                      completion = std::move(completion)](bool finished) {
        if (auto overlay = weakSelf.lock())
            overlay->setHidden(hidden);
        application->endIgnoringInteractionEvents();
        if (completion)
            completion(finished);
    };
    // Without animation everything happens synchronously: the completion has already been called
    // when this returns.
    if (!animated) {
        fade();
        finish(true);
        return;
    }
    // A show starts from nothing on screen: visible at alpha 0, so the fade is seen from its first frame.
    if (!hidden && isHidden()) {
        setAlpha(0);
        if (m_scrubber)
            m_scrubber->setAlpha(0);
        if (m_volumeSlider)
            m_volumeSlider->setAlpha(0);
        setHidden(false);
    }
    pf::View::animate(0.2, fade, finish);
}

// Claims touches on the two bars only, so those between them can reach the views beneath. While
// the audio and subtitles chooser exists, every point counts as inside.
bool GVVideoPlaybackOverlayView::pointInside(pf::Point point)
{
    if (m_audioAndSubtitlesController)
        return true;
    auto inside = [&](const std::shared_ptr<pf::BackdropView>& bar) {
        // The point arrives in overlay coordinates and must be converted before a bar can test it.
        // A bar not yet made contains nothing.
        return bar && bar->pointInside(convertPointToView(point, bar.get()));
    };
    return inside(m_topBarBackdropView) || inside(m_bottomBarBackdropView);
}

void GVVideoPlaybackOverlayView::removeFromSuperview()
{
    // The chooser is presented separately from this view and would stay up after the overlay left,
    // so it is dismissed first. No presenter means it is not on screen.
    if (m_audioAndSubtitlesController) {
        if (auto presenter = m_audioAndSubtitlesController->presentingViewController())
            presenter->dismissViewControllerAnimated(true);
    }
    pf::View::removeFromSuperview();
}

void GVVideoPlaybackOverlayView::didMoveToWindow()
{
    pf::View::didMoveToWindow();
    // Ticking and route discovery run only while the overlay is in a window.
    if (window()) {
        startTicking();
        m_wavryController->setDiscoveryMode(1);
    } else {
        stopTicking();
        m_wavryController->setDiscoveryMode(0);
    }
}

void GVVideoPlaybackOverlayView::setBounds(const pf::Rect& bounds)
{
    // A size change can affect both the constraints and the layout, so both are invalidated here,
    // and setFrame does the same.
    pf::View::setBounds(bounds);
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void GVVideoPlaybackOverlayView::setFrame(const pf::Rect& frame)
{
    pf::View::setFrame(frame);
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void GVVideoPlaybackOverlayView::traitCollectionDidChange(const std::optional<pf::TraitCollection>& previous)
{
    pf::TraitCollection now = traitCollection();
    // Only a change of size class calls for new constraints; other trait changes are passed on
    // without that work. With no previous traits there is nothing to compare, so the update is
    // requested.
    if (!previous || previous->horizontalSizeClass != now.horizontalSizeClass
        || previous->verticalSizeClass != now.verticalSizeClass)
        setNeedsUpdateConstraints();
    pf::View::traitCollectionDidChange(previous);
}

// Material, images and the status bar.

std::shared_ptr<pf::BackdropView> GVVideoPlaybackOverlayView::_newFrostedGlassBackdropView() const
{
    // Starts with an empty frame and has autoresizing translation turned off, so the caller must
    // give it constraints for position and size.
    auto backdrop = std::make_shared<pf::BackdropView>(pf::Rect(), frostedGlassStyle);
    backdrop->inputSettings().setBlurRadius(35);
    backdrop->inputSettings().setColorTint(pf::Color::white());
    backdrop->inputSettings().setColorTintAlpha(0.03);
    backdrop->setTranslatesAutoresizingMaskIntoConstraints(false);
    backdrop->setUserInteractionEnabled(true);
    backdrop->contentView()->setClipsToBounds(true);
    backdrop->setGroupName(MPVideoOverlayViewBackdropGroupName);
    return backdrop;
}

std::shared_ptr<pf::Image> GVVideoPlaybackOverlayView::_imageNamed(const pf::String& name)
{
    return GVVideoImageNamed(name);
}

// Returns a tinted copy of the artwork, cached for the life of the process and shared by all
// overlays. The map has no lock, so calls must stay on the main thread.
std::shared_ptr<pf::Image> GVVideoPlaybackOverlayView::_imageNamed(const pf::String& name, uint64_t controlState)
{
    static std::map<pf::String, std::shared_ptr<pf::Image>> cache;
    // States are compared for equality, not tested as bits, so a combination such as highlighted
    // plus disabled falls through to the normal suffix.
    const char* suffix = controlState == pf::ControlStateHighlighted ? "-highlighted"
        : controlState == pf::ControlStateDisabled                   ? "-disabled"
                                                                     : "-normal";
    pf::String key = name + suffix;
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // Normal and highlighted both come out plain white but are cached under separate keys; only
    // disabled is fainter, at 0.45.
    auto tint
        = controlState == pf::ControlStateDisabled ? pf::Color::white().withAlpha(disabledAlpha) : pf::Color::white();
    auto image = Image_GVAdditions::gv_flatImageWithColor(_imageNamed(name), tint);
    // Whatever the tinting returned is stored, even null, so a name is looked up once per state.
    cache[key] = image;
    return image;
}

// Judged by size classes, not by device or orientation: compact width with regular height
// qualifies, while compact in both directions does not.
bool GVVideoPlaybackOverlayView::isPortraitPhone() const
{
    pf::TraitCollection traits = traitCollection();
    return traits.horizontalSizeClass == pf::UserInterfaceSizeClass::Compact
        && traits.verticalSizeClass == pf::UserInterfaceSizeClass::Regular;
}

bool GVVideoPlaybackOverlayView::_shouldHideStatusBar() const
{
    auto application = pf::Application::sharedApplication();
    // An empty frame means no status bar is showing now, and the answer is to keep it that way.
    if (application->statusBarFrame().isEmpty())
        return true;
    if (!IS_Hw08())
        return false;
    // Here the bar stays only for a non-classic application in compact width and regular height; a
    // classic one hides it in either case.
    return application->isClassic() || !isPortraitPhone();
}

// The loading indicator: shown in the full-screen style while the engine's load state is 1.

void GVVideoPlaybackOverlayView::_updateLoadingIndicator()
{
    // The top bar is required because the indicator and label are placed inside it, so nothing can
    // be shown before that bar is made.
    bool show = m_style == StyleFullscreen && m_topBarBackdropView && m_player
        && m_player->loadState() == GVAVPlayer::LoadReady;
    if (show) {
        // Repeated calls while loading keep the existing pair instead of stacking a second one.
        if (m_loadingIndicator)
            return;
        pf::Color faded = pf::Color::white().withAlpha(disabledAlpha);
        m_loadingIndicator = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::White);
        m_loadingIndicator->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_loadingIndicator->setColor(faded);
        pf::BackdropView::setDrawsAsBackdropOverlay(*m_loadingIndicator, pf::BlendMode::Screen);
        m_loadingLabel = std::make_shared<pf::Label>();
        m_loadingLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_loadingLabel->setFont(pf::Font::systemFont(15));
        m_loadingLabel->setBackgroundColor(pf::Color::clear());
        m_loadingLabel->setTextColor(faded);
        m_loadingLabel->setText(localized("LOADING"));
        pf::BackdropView::setDrawsAsBackdropOverlay(*m_loadingLabel, pf::BlendMode::Screen);
        // Both views are added before any constraint is activated, since constraints need the
        // views in a common hierarchy.
        auto content = m_topBarBackdropView->contentView();
        content->addSubview(m_loadingIndicator);
        content->addSubview(m_loadingLabel);
        // The gap is 7 points plus one device pixel: 7.5 at scale 2, about 7.33 at scale 3. The
        // alignment option also ties the vertical centers, so the label alone needs anchoring
        // below.
        content->addConstraints(pf::LayoutConstraint::constraintsWithVisualFormat(
            "[_loadingIndicator]-(TOP_BAR_MARGIN_COMPACT)-[_loadingLabel]", pf::LayoutFormatAlignAllCenterY,
            { { "TOP_BAR_MARGIN_COMPACT", 7 + 1 / pf::Screen::mainScreen()->scale() } },
            { { "_loadingIndicator", m_loadingIndicator }, { "_loadingLabel", m_loadingLabel } }));
        // The label is centered in the bar and the indicator hangs off its leading side, so the
        // text stays in the middle, not the pair as a whole.
        content->addConstraints({
            m_loadingLabel->centerXAnchor().constraintEqualToAnchor(m_topBarBackdropView->centerXAnchor()),
            m_loadingLabel->centerYAnchor().constraintEqualToAnchor(m_topBarLayoutGuide->centerYAnchor()),
        });
        m_loadingIndicator->startAnimating();
        // The scrubber gives way to the loading text and comes back in the branch below once
        // loading no longer applies.
        if (m_scrubber)
            m_scrubber->setHidden(true);
        return;
    }
    // Indicator and label are created and cleared together, so testing one covers both. Clearing
    // them lets the next loading phase build a new pair.
    if (m_loadingIndicator) {
        m_loadingIndicator->stopAnimating();
        m_loadingIndicator->removeFromSuperview();
        m_loadingLabel->removeFromSuperview();
        m_loadingIndicator = nullptr;
        m_loadingLabel = nullptr;
    }
    // Runs even when no indicator was up, so any call outside loading leaves the scrubber visible.
    if (m_scrubber)
        m_scrubber->setHidden(false);
}

// What the controllers report.

void GVVideoPlaybackOverlayView::volumeControllerVolumeValueDidChange(pf::VolumeController&, double volume)
{
    // The controller reports a double, which is narrowed to float before the volume image is
    // chosen.
    _updateVolumeImage(static_cast<float>(volume));
}

// Makes the same two updates as the route notices observed in initialize, then asks for layout
// because the set of buttons may have changed.
void GVVideoPlaybackOverlayView::routingControllerAvailableRoutesDidChange(pf::MediaRouteController&)
{
    _configureAuxiliaryButtons(true);
    _updateWavryButton();
    setNeedsLayout();
}
