// The overlay's bars: building each style, the constraint constants, the width-dependent top-bar margins, the
// buttons of a bar, the choice of those buttons and their glyphs, and the layout pass.

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/av/PlayerLayer.h"
#include "platform/fs/Bundle.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// Besides dimming controls that can't be used, this is the resting alpha of overlay items drawn
// with the Screen blend, such as the status bar and the Done button.
constexpr double disabledAlpha = 0.45;
// Points between neighbouring buttons. `_setButtons()` uses it negated, because it ties the end of
// one button to the start of the next: end = next start - 20.
constexpr double buttonGap = 20;
// Margins equal within a float's precision are the same margin.
constexpr double marginTolerance = 1.0 / (1 << 23);

using Views = std::map<pf::String, std::shared_ptr<pf::View>>;
using Metrics = std::map<pf::String, double>;

// The fixed direction keeps rewind, play and forward in the same physical order when the interface
// language runs right to left.
constexpr uint64_t leftToRightCentred = pf::LayoutFormatDirectionLeftToRight | pf::LayoutFormatAlignAllCenterY;

// Names in the format are looked up by string, so a key in `views` or `metrics` must be spelled
// exactly as it is in the format. The returned constraints do nothing until the caller adds them
// to a view.
pf::LayoutConstraints vfl(const char* format, const Metrics& metrics, const Views& views, uint64_t options = 0)
{
    return pf::LayoutConstraint::constraintsWithVisualFormat(format, options, metrics, views);
}

// Changes the constraint it is given and returns that same object, so the priority can be set
// inside the expression that builds the constraint, before it is added to a view.
std::shared_ptr<pf::LayoutConstraint> withPriority(std::shared_ptr<pf::LayoutConstraint> constraint, double priority)
{
    constraint->setPriority(priority);
    return constraint;
}

// An invisible view used purely as a rectangle to align other views with. Its autoresizing mask is
// off because constraints derived from the mask would compete with the explicit ones.
std::shared_ptr<pf::View> plainGuide(bool interactive)
{
    auto guide = pf::View::create();
    guide->setTranslatesAutoresizingMaskIntoConstraints(false);
    guide->setUserInteractionEnabled(interactive);
    guide->setOpaque(false);
    return guide;
}

// The label starts hidden and takes its dimness twice, from the text colour and from the view:
// 0.45 * 0.45 gives an effective opacity of about 0.2. Changing one of the two alone changes the
// result less than it may seem.
std::shared_ptr<pf::Label> hintLabel(const pf::String& text)
{
    auto label = std::make_shared<pf::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText(text);
    label->setFont(pf::Font::systemFont(11));
    label->setBackgroundColor(pf::Color::clear());
    label->setTextColor(pf::Color::white().withAlpha(disabledAlpha));
    label->setAlpha(disabledAlpha);
    label->setTextAlignment(pf::Label::Alignment::Center);
    label->setHidden(true);
    pf::BackdropView::setDrawsAsBackdropOverlay(*label, pf::BlendMode::Screen);
    return label;
}

// The width of one device pixel in points: 0.5 on a screen of scale 2, about 0.33 at scale 3.
double onePixel()
{
    return 1 / pf::Screen::mainScreen()->scale();
}

// Sets the normal and highlighted images together, so a changed glyph can't flash its predecessor
// while pressed. Images for other control states are left as they were.
void setGlyph(pf::Button& button, const pf::String& name)
{
    button.setImage(GVVideoPlaybackOverlayView::_imageNamed(name, pf::ControlStateNormal), pf::ControlStateNormal);
    button.setImage(
        GVVideoPlaybackOverlayView::_imageNamed(name, pf::ControlStateHighlighted), pf::ControlStateHighlighted);
}

// Width over height; 0 without a height.
double aspect(pf::Size size)
{
    return size.height == 0 ? 0 : size.width / size.height;
}

} // namespace

// Returns the button it was given, so creation and wiring fit in one expression. With `observed`
// false the button gets its tap action but is not passed to `_observeControl()`.
std::shared_ptr<GVKnockoutButton> GVVideoPlaybackOverlayView::tappable(
    std::shared_ptr<GVKnockoutButton> button, const char* action, bool observed)
{
    button->addTarget(self(), action, pf::ControlEventTouchUpInside);
    if (observed)
        _observeControl(*button);
    return button;
}

std::shared_ptr<GVKnockoutButton> GVVideoPlaybackOverlayView::makeButton() const
{
    auto button = GVKnockoutButton::easyTouchButtonWithType(pf::ButtonType::Custom);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    pf::BackdropView::setDrawsAsBackdropOverlay(*button, pf::BlendMode::Screen);
    return button;
}

// The order matters. `m_style` is assigned first because the builders and helpers called below
// read it, and the common and shared parts come before the style's own part, which dereferences
// them without checks. Setting the current style again returns at once and rebuilds nothing. A
// style that is neither inline nor fullscreen gets just the common parts.
void GVVideoPlaybackOverlayView::setStyle(int64_t style)
{
    if (style == m_style)
        return;
    m_style = style;
    buildCommonPart();
    buildSharedControls();
    if (style == StyleInline)
        buildInlineStyle();
    else if (style == StyleFullscreen)
        buildFullscreenStyle();
    _configureAuxiliaryButtons(false);
    _configureTransportControls();
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void GVVideoPlaybackOverlayView::buildCommonPart()
{
    // The bottom bar is built once and outlives style changes; the style builders rearrange its
    // contents.
    if (m_bottomBarBackdropView)
        return;
    m_bottomBarBackdropView = _newFrostedGlassBackdropView();
    addSubview(m_bottomBarBackdropView);
    m_bottomBarTopLayoutGuide = plainGuide(false);
    m_bottomBarBottomLayoutGuide = plainGuide(false);
    auto content = m_bottomBarBackdropView->contentView();
    content->addSubview(m_bottomBarTopLayoutGuide);
    content->addSubview(m_bottomBarBottomLayoutGuide);
    // Not added to a view yet. Each style builder inserts it in the bottom bar and pins it in its
    // own way.
    m_bottomBarItemsGuide = plainGuide(true);

    Views views { { "_bottomBarBackdropView", m_bottomBarBackdropView },
        { "_bottomBarTopLayoutGuide", m_bottomBarTopLayoutGuide },
        { "_bottomBarBottomLayoutGuide", m_bottomBarBottomLayoutGuide } };
    Metrics metrics { { "BOTTOM_BAR_HEIGHT", 50 } };
    addConstraints(vfl("V:[_bottomBarBackdropView]|", metrics, views));
    addConstraints(vfl("|[_bottomBarBackdropView]|", metrics, views));
    // The upper guide hangs from the top of the bar, while the lower one gets its vertical
    // position from `m_bottomItemsBottomConstraint`, made in `updateConstraints()`. In a bar 80
    // points high they cover 0-50 and 30-80, giving two rows that overlap by 20. In a bar 50
    // points high they coincide, and all controls share one row.
    for (const char* format : { "V:|[_bottomBarTopLayoutGuide(BOTTOM_BAR_HEIGHT)]", "|[_bottomBarTopLayoutGuide]|",
             "V:[_bottomBarBottomLayoutGuide(BOTTOM_BAR_HEIGHT)]", "|[_bottomBarBottomLayoutGuide]|" })
        m_bottomBarBackdropView->addConstraints(vfl(format, metrics, views));
    // Collapses the guide to nothing while it holds no buttons. Once `_setButtons()` chains
    // buttons from one side to the other, those required constraints outrank this low priority and
    // the guide takes their width.
    m_bottomBarItemsGuide->addConstraint(withPriority(
        m_bottomBarItemsGuide->widthAnchor().constraintEqualToConstant(0), pf::LayoutPriority::DefaultLow));
}

// These controls are created on first use and then kept, so they carry their targets and state
// from one style to the other. The style builders decide which bar holds them.
void GVVideoPlaybackOverlayView::buildSharedControls()
{
    if (!m_scrubber) {
        m_scrubber = std::make_shared<pf::DetailSlider>(pf::Rect(), 3);
        m_scrubber->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_scrubber->setDelegate(self());
    }
    if (!m_playPauseButton) {
        m_playPauseButton = tappable(makeButton(), "_playPauseButtonTapped:");
        m_playPauseButton->setAccessibilityIdentifier("PlayButton");
        // The touch area reaches 5 points below the glyph.
        m_playPauseButton->setHitRectInsets({ 0, 0, -5, 0 });
    }
    if (!m_fullscreenButton)
        m_fullscreenButton = tappable(makeButton(), "_fullscreenButtonTapped:");
    if (!m_wavryButton) {
        m_wavryButton = tappable(makeButton(), "_wavryButtonTapped:");
        _updateWavryButton();
    }
}

void GVVideoPlaybackOverlayView::buildInlineStyle()
{
    // The items guide and the play button go back into the bar further down. They are taken out
    // first so that the constraints tying them to their fullscreen neighbours go too and can't
    // conflict with the inline row.
    for (const auto& view :
        std::initializer_list<std::shared_ptr<pf::View>> { m_audioAndSubtitlesButton, m_bottomBarItemsGuide,
            m_leftButton, m_playPauseButton, m_rightButton, m_topBarBackdropView, m_volumeSlider }) {
        if (view)
            view->removeFromSuperview();
    }
    // Other methods test these pointers to find out which parts exist. With a null top bar
    // `_setButtons()` and the margin update return early, and with a null slider
    // `_updateVolumeImage()` does nothing.
    m_audioAndSubtitlesButton = nullptr;
    m_doneButton = nullptr;
    m_leftButton = nullptr;
    m_rightButton = nullptr;
    m_statusBar = nullptr;
    m_topBarBackdropView = nullptr;
    m_volumeSlider = nullptr;
    // They lived in the top bar that just went.
    m_loadingIndicator = nullptr;
    m_loadingLabel = nullptr;

    setGlyph(*m_fullscreenButton, "VideoPlayer_AlternateTracks");
    auto content = m_bottomBarBackdropView->contentView();
    content->addSubview(m_bottomBarItemsGuide);
    content->addSubview(m_playPauseButton);
    content->addSubview(m_scrubber);

    auto& bar = m_bottomBarBackdropView;
    Views views { { "_playPauseButton", m_playPauseButton }, { "_scrubber", m_scrubber },
        { "_bottomBarItemsGuide", m_bottomBarItemsGuide } };
    // The row runs 34, play button, 34, scrubber, 34, items guide. There is no closing margin in
    // the format because `updateInlineConstraints()` supplies it through the right constraint
    // below.
    bar->addConstraints(vfl("|-(INLINE_BAR_MARGIN)-[_playPauseButton]-(INLINE_BAR_MARGIN)-[_scrubber]-(INLINE_BAR_"
                            "MARGIN)-[_bottomBarItemsGuide]",
        { { "INLINE_BAR_MARGIN", 34 } }, views, pf::LayoutFormatDirectionLeftToRight));
    m_bottomItemsRightConstraint = m_bottomBarItemsGuide->rightAnchor().constraintEqualToAnchor(bar->rightAnchor());
    bar->addConstraints({ m_bottomItemsRightConstraint,
        m_playPauseButton->centerYAnchor().constraintEqualToAnchor(bar->centerYAnchor()),
        m_scrubber->centerYAnchor().constraintEqualToAnchor(bar->centerYAnchor()),
        m_bottomBarItemsGuide->topAnchor().constraintEqualToAnchor(bar->topAnchor()),
        m_bottomBarItemsGuide->heightAnchor().constraintEqualToAnchor(bar->heightAnchor()) });
}

void GVVideoPlaybackOverlayView::buildFullscreenStyle()
{
    // Detaching the play button and the guide sheds their inline constraints before the fullscreen
    // ones are added. The scrubber needs no such call, as adding it to the top bar moves it there.
    m_playPauseButton->removeFromSuperview();
    m_bottomBarItemsGuide->removeFromSuperview();
    setGlyph(*m_fullscreenButton, "VideoPlayer_ExitFullscreen");
    // Kept across style changes once made. `_configureAuxiliaryButtons()` decides whether it is
    // put in the bar.
    if (!m_pictureInPictureButton) {
        m_pictureInPictureButton = tappable(makeButton(), "_pictureInPictureButtonTapped:", false);
        m_pictureInPictureButton->setAlpha(disabledAlpha);
        setGlyph(*m_pictureInPictureButton, "VideoPlayer_PictureInPicture");
    }

    if (m_topBarBackdropView)
        m_topBarBackdropView->removeFromSuperview();
    m_topBarBackdropView = _newFrostedGlassBackdropView();
    addSubview(m_topBarBackdropView);
    // A new bar holds none of the old one's constraints or buttons, so everything width-dependent is installed anew.
    m_previousTopBarMargin = 0;
    m_topBarTraitCollectionConstraints.clear();
    m_topItems.clear();
    m_topItemsConstraints.clear();
    m_loadingIndicator = nullptr;
    m_loadingLabel = nullptr;
    auto topContent = m_topBarBackdropView->contentView();

    m_statusBar = std::make_shared<pf::StatusBarView>();
    m_statusBar->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_statusBar->setUsesLegacyAppearance(false);
    m_statusBar->requestStyle(1, false);
    m_statusBar->setAlpha(disabledAlpha);
    pf::BackdropView::setDrawsAsBackdropOverlay(*m_statusBar, pf::BlendMode::Screen);
    topContent->addSubview(m_statusBar);

    m_topBarLayoutGuide = plainGuide(true);
    topContent->addSubview(m_topBarLayoutGuide);

    m_doneButton = tappable(makeButton(), "_doneButtonTapped:");
    m_doneButton->setCharge(-0.3);
    m_doneButton->setTitle(pf::Bundle::mainBundle()->localizedString("Done", "", pf::String()), pf::ControlStateNormal);
    m_doneButton->setTitleColor(pf::Color::white(), pf::ControlStateNormal);
    m_doneButton->setTitleColor(pf::Color::white(), pf::ControlStateHighlighted);
    m_doneButton->setTitleFont(pf::Font::boldSystemFont(17));
    m_doneButton->setAlpha(disabledAlpha);
    topContent->addSubview(m_doneButton);
    topContent->addSubview(m_scrubber);

    // The slot for the top bar's buttons. Like its bottom counterpart it has a low-priority zero
    // width, so the scrubber can use the room when there are no buttons.
    m_topBarItemsGuide = plainGuide(true);
    topContent->addSubview(m_topBarItemsGuide);

    if (!m_scaleButton) {
        m_scaleButton = tappable(makeButton(), "_scaleButtonTapped:");
        m_scaleButton->setAlpha(disabledAlpha);
    }

    auto localized = [](const char* key) { return pf::Bundle::mainBundle()->localizedString(key, "", pf::String()); };
    m_scrubInstructions1 = hintLabel(localized("SCRUB_INSTRUCTIONS"));
    m_scrubInstructions2 = hintLabel(pf::String());
    topContent->addSubview(m_scrubInstructions1);
    topContent->addSubview(m_scrubInstructions2);

    auto& top = m_topBarBackdropView;
    Views topViews { { "_topBarBackdropView", top }, { "_statusBar", m_statusBar },
        { "_topBarLayoutGuide", m_topBarLayoutGuide }, { "_doneButton", m_doneButton }, { "_scrubber", m_scrubber },
        { "_scrubInstructions1", m_scrubInstructions1 }, { "_scrubInstructions2", m_scrubInstructions2 },
        { "_topBarItemsGuide", m_topBarItemsGuide } };
    Metrics topMetrics { { "STATUS_BAR_HEIGHT", pf::StatusBarView::currentHeight() } };
    addConstraints(vfl("V:|[_topBarBackdropView]", topMetrics, topViews));
    addConstraints(vfl("|[_topBarBackdropView]|", topMetrics, topViews));
    for (const char* format : { "|[_statusBar]|", "V:|[_statusBar(STATUS_BAR_HEIGHT)]",
             "V:[_statusBar][_topBarLayoutGuide]", "|[_topBarLayoutGuide]" })
        top->addConstraints(vfl(format, topMetrics, topViews));

    // Must follow the creation of the Done button, scrubber, status bar and items guide, which it
    // looks up by name. It also needs `m_style` to be fullscreen already and the previous margin
    // to be 0, or it would return without placing the row.
    _updateTopBarBoundsBasedConstraints();

    // The zero constants here and in the next constraints are placeholders;
    // `updateFullscreenConstraints()` fills them in from the safe area and the status bar.
    m_topItemsTopConstraint = m_topBarLayoutGuide->topAnchor().constraintEqualToAnchor(top->topAnchor());
    m_topItemsTrailingConstraint = m_topBarItemsGuide->trailingAnchor().constraintEqualToAnchor(top->trailingAnchor());
    // The low priority lets the bar grow past this height when its contents need more. With a
    // 20-point status bar and no top inset the constant becomes 30, but the layout guide spans
    // 20-50, and the required bottom constraint below stretches the bar to 50.
    m_topBarHeightConstraint
        = withPriority(top->heightAnchor().constraintEqualToConstant(0), pf::LayoutPriority::DefaultLow);
    m_topBarLayoutGuideHeightConstraint = m_topBarLayoutGuide->heightAnchor().constraintEqualToConstant(0);
    // The two hint lines sit under the scrubber: the first starts 10 points below it, and the
    // second has its baseline one line height below the first's last baseline, so they read as a
    // single paragraph.
    top->addConstraints({ m_topItemsTopConstraint, m_topItemsTrailingConstraint, m_topBarHeightConstraint,
        m_topBarLayoutGuideHeightConstraint,
        withPriority(m_topBarItemsGuide->widthAnchor().constraintEqualToConstant(0), pf::LayoutPriority::DefaultLow),
        top->bottomAnchor().constraintGreaterThanOrEqualToAnchor(m_topBarLayoutGuide->bottomAnchor()),
        m_doneButton->centerYAnchor().constraintEqualToAnchor(m_topBarLayoutGuide->centerYAnchor(), -1),
        m_scrubInstructions1->centerXAnchor().constraintEqualToAnchor(top->centerXAnchor()),
        m_scrubInstructions2->centerXAnchor().constraintEqualToAnchor(top->centerXAnchor()),
        m_scrubInstructions2->firstBaselineAnchor().constraintEqualToAnchor(
            m_scrubInstructions1->lastBaselineAnchor(), m_scrubInstructions2->font().lineHeight()),
        m_scrubInstructions1->topAnchor().constraintEqualToAnchor(m_scrubber->bottomAnchor(), 10) });

    m_volumeSlider = std::make_shared<pf::VolumeSlider>(pf::Rect(), 1);
    m_volumeSlider->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_volumeSlider->setOnScreenForVolumeDisplay(true);
    _observeControl(*m_volumeSlider);
    // Gives the new slider its speaker image straight away instead of at the next volume change,
    // so the slider has to exist by now. Without a volume controller the system volume is used.
    _updateVolumeImage(static_cast<float>(
        m_volumeController ? m_volumeController->volumeValue() : pf::VolumeController::systemVolume()));
    auto bottomContent = m_bottomBarBackdropView->contentView();
    bottomContent->addSubview(m_volumeSlider);
    bottomContent->addSubview(m_bottomBarItemsGuide);
    bottomContent->addSubview(m_playPauseButton);

    m_leftButton = makeButton();
    m_rightButton = makeButton();
    // The skip buttons need each phase of the touch, since a press may end inside, outside or by
    // cancellation, so they are wired here rather than through `tappable()`.
    for (const auto& skip : { m_leftButton, m_rightButton }) {
        skip->addTarget(self(), "_skipButtonTouchDown:", pf::ControlEventTouchDown);
        skip->addTarget(self(), "_skipButtonTouchCancel:", pf::ControlEventTouchCancel);
        skip->addTarget(self(), "_skipButtonTouchUpInside:", pf::ControlEventTouchUpInside);
        skip->addTarget(self(), "_skipButtonTouchUpOutside:", pf::ControlEventTouchUpOutside);
        _observeControl(*skip);
    }
    bottomContent->addSubview(m_leftButton);
    bottomContent->addSubview(m_rightButton);

    m_audioAndSubtitlesButton = tappable(makeButton(), "_audioAndSubtitlesButtonTapped:");
    m_audioAndSubtitlesButton->setAccessibilityIdentifier("AlternateTracksButton");
    setGlyph(*m_audioAndSubtitlesButton, "VideoPlayer_AlternateTracks");
    m_audioAndSubtitlesButton->setAlpha(disabledAlpha);

    auto& bar = m_bottomBarBackdropView;
    Views bottomViews { { "_bottomBarTopLayoutGuide", m_bottomBarTopLayoutGuide },
        { "_bottomBarBottomLayoutGuide", m_bottomBarBottomLayoutGuide }, { "_leftButton", m_leftButton },
        { "_playPauseButton", m_playPauseButton }, { "_rightButton", m_rightButton },
        { "_volumeSlider", m_volumeSlider }, { "_bottomBarItemsGuide", m_bottomBarItemsGuide } };
    Metrics bottomMetrics { { "TRANSPORT_BUTTON_PADDING", 58 }, { "PLAY_PAUSE_BUTTON_WIDTH", 25 },
        { "BOTTOM_BAR_MARGIN", 15 } };
    // The fixed play button width keeps the skip buttons still when the glyph changes between play
    // and pause. With the play button centred, the inner edges of its neighbours lie 12.5 + 58 =
    // 70.5 points from the centre.
    bar->addConstraints(vfl("[_leftButton]-(TRANSPORT_BUTTON_PADDING)-[_playPauseButton(PLAY_PAUSE_BUTTON_WIDTH)]-("
                            "TRANSPORT_BUTTON_PADDING)-[_rightButton]",
        bottomMetrics, bottomViews, leftToRightCentred));
    bar->addConstraint(
        m_volumeSlider->centerYAnchor().constraintEqualToAnchor(m_bottomBarBottomLayoutGuide->centerYAnchor()));
    // At 999 this margin gives way to the required left constraint below, which may ask for more.
    // With a left inset of 44 the slider starts at 44; with no inset both agree on 15.
    bar->addConstraints(vfl(
        "|-(BOTTOM_BAR_MARGIN@999)-[_volumeSlider]", bottomMetrics, bottomViews, pf::LayoutFormatDirectionLeftToRight));
    m_bottomItemsLeftConstraint = m_volumeSlider->leftAnchor().constraintEqualToAnchor(bar->leftAnchor());
    m_bottomItemsRightConstraint = m_bottomBarItemsGuide->rightAnchor().constraintEqualToAnchor(bar->rightAnchor());
    // Created here but not added. `updateFullscreenConstraints()` installs or removes it according
    // to the horizontal size class.
    m_volumeSliderWidthConstraint = m_volumeSlider->widthAnchor().constraintLessThanOrEqualToConstant(225);
    bar->addConstraints({ m_bottomItemsLeftConstraint, m_bottomItemsRightConstraint,
        m_playPauseButton->centerXAnchor().constraintEqualToAnchor(m_bottomBarTopLayoutGuide->centerXAnchor()),
        m_playPauseButton->centerYAnchor().constraintEqualToAnchor(m_bottomBarTopLayoutGuide->centerYAnchor()),
        m_bottomBarItemsGuide->topAnchor().constraintEqualToAnchor(m_bottomBarBottomLayoutGuide->topAnchor()),
        m_bottomBarItemsGuide->heightAnchor().constraintEqualToAnchor(m_bottomBarBottomLayoutGuide->heightAnchor()) });
}

// Constraint constants.

void GVVideoPlaybackOverlayView::updateConstraints()
{
    // Made once, like the bar itself, and reused by both styles. The pair is created together, so
    // testing one is enough, and it has to exist before the style updates below, which dereference
    // it.
    if (m_bottomBarBackdropView && !m_bottomBarHeightConstraint) {
        m_bottomBarHeightConstraint = m_bottomBarBackdropView->heightAnchor().constraintEqualToConstant(0);
        m_bottomItemsBottomConstraint = m_bottomBarBottomLayoutGuide->bottomAnchor().constraintEqualToAnchor(
            m_bottomBarBackdropView->bottomAnchor());
        m_bottomBarBackdropView->addConstraints({ m_bottomBarHeightConstraint, m_bottomItemsBottomConstraint });
    }
    if (m_style == StyleInline)
        updateInlineConstraints();
    else if (m_style == StyleFullscreen)
        updateFullscreenConstraints();
    // The base class is called last so that it sees the finished constraints.
    pf::View::updateConstraints();
}

void GVVideoPlaybackOverlayView::updateInlineConstraints()
{
    if (m_bottomItemsLeftConstraint)
        m_bottomItemsLeftConstraint->setConstant(34);
    // Without buttons the zero-width guide sits on the bar's right edge, and the 34 points before
    // it form the scrubber's margin. With buttons the guide moves in by 34, so the last button
    // gets the same margin.
    if (m_bottomItemsRightConstraint)
        m_bottomItemsRightConstraint->setConstant(m_bottomItemsConstraints.empty() ? 0 : -34);
    m_bottomBarHeightConstraint->setConstant(44);
    m_bottomItemsBottomConstraint->setConstant(0);
}

void GVVideoPlaybackOverlayView::updateFullscreenConstraints()
{
    bool portraitPhone = isPortraitPhone();
    pf::EdgeInsets insets = safeAreaInsets();
    bool statusBarHidden = _shouldHideStatusBar();
    double statusBarHeight = statusBarHidden ? 0 : pf::StatusBarView::currentHeight();

    // A portrait phone gets two rows, other layouts one. With a bottom inset of 34 the portrait
    // bar is 80 + 34 = 114 high, and the lower guide is raised by the same 34, so the controls
    // stay clear of the inset while the backdrop fills it.
    m_bottomBarHeightConstraint->setConstant((portraitPhone ? 80 : 50) + insets.bottom);
    m_topItemsTopConstraint->setConstant(insets.top + statusBarHeight);
    // Negative because it moves the guide inward from the trailing edge. At scale 2 with no inset
    // it is -15.5; with a right inset of 44 it is -44.
    m_topItemsTrailingConstraint->setConstant(
        m_topItemsConstraints.empty() ? 0 : -std::max(15 + onePixel(), insets.right));
    double barHeight = statusBarHidden ? 44 : 30;
    m_topBarHeightConstraint->setConstant(barHeight + insets.top);
    m_topBarLayoutGuideHeightConstraint->setConstant(barHeight);
    m_bottomItemsLeftConstraint->setConstant(std::max(insets.left, 15.0));
    m_bottomItemsRightConstraint->setConstant(m_bottomItemsConstraints.empty() ? 0 : -std::max(insets.right, 15.0));
    m_bottomItemsBottomConstraint->setConstant(-insets.bottom);

    // The two layouts tie the slider to different views, and a constraint's items can't be changed
    // afterwards, so the old constraint is dropped and a new one made on each pass.
    if (m_volumeSliderRightConstraint)
        m_bottomBarBackdropView->removeConstraint(m_volumeSliderRightConstraint);
    // In portrait the slider has the lower row to itself and can run up to the button slot.
    // Otherwise it shares a row with the transport buttons and must stop 55 points before the left
    // one. The low priority of 249 lets that end give way to the 225-point width limit where the
    // limit is installed.
    if (portraitPhone) {
        m_volumeSliderRightConstraint
            = m_volumeSlider->rightAnchor().constraintEqualToAnchor(m_bottomBarItemsGuide->leftAnchor(), -15);
    } else {
        m_volumeSliderRightConstraint
            = withPriority(m_volumeSlider->rightAnchor().constraintEqualToAnchor(m_leftButton->leftAnchor(), -55), 249);
    }
    m_bottomBarBackdropView->addConstraint(m_volumeSliderRightConstraint);

    if (traitCollection().horizontalSizeClass == pf::UserInterfaceSizeClass::Regular)
        m_volumeSlider->addConstraint(m_volumeSliderWidthConstraint);
    else
        m_volumeSlider->removeConstraint(m_volumeSliderWidthConstraint);
}

// Run at build time and on each layout pass. It replaces the row's constraints just when the
// margin has changed, so repeated passes cost little.
void GVVideoPlaybackOverlayView::_updateTopBarBoundsBasedConstraints()
{
    // At scale 2 a width of 414 gives 15.5 and a width of 375 gives 7.5. Exactly 400 still counts
    // as narrow. The result is never 0, so resetting the previous margin to 0 forces a new
    // installation.
    double margin = (bounds().width() > 400 ? 15 : 7) + onePixel();
    if (std::fabs(margin - m_previousTopBarMargin) <= marginTolerance || m_style == StyleInline
        || !m_topBarBackdropView)
        return;
    m_previousTopBarMargin = margin;
    double outerMargin = std::max(margin, safeAreaInsets().left);
    m_topBarBackdropView->removeConstraints(m_topBarTraitCollectionConstraints);
    Views views { { "_statusBar", m_statusBar }, { "_doneButton", m_doneButton }, { "_scrubber", m_scrubber },
        { "_topBarItemsGuide", m_topBarItemsGuide } };
    Metrics metrics { { "TOP_BAR_MARGIN", margin }, { "TOP_BAR_OUTER_MARGIN", outerMargin } };
    m_topBarTraitCollectionConstraints
        = vfl("|-(TOP_BAR_OUTER_MARGIN@999)-[_doneButton]", metrics, views, pf::LayoutFormatAlignAllCenterY);
    // No direction is given, so this row follows the interface language and mirrors in
    // right-to-left layouts, unlike the bottom bar.
    auto row = vfl("[_doneButton]-(TOP_BAR_MARGIN)-[_scrubber]-(TOP_BAR_MARGIN)-[_topBarItemsGuide]", metrics, views,
        pf::LayoutFormatAlignAllCenterY);
    m_topBarTraitCollectionConstraints.insert(m_topBarTraitCollectionConstraints.end(), row.begin(), row.end());
    m_topBarBackdropView->addConstraints(m_topBarTraitCollectionConstraints);
}

// Buttons in a bar.

void GVVideoPlaybackOverlayView::_setButtons(
    const std::vector<std::shared_ptr<pf::Button>>& buttons, const std::shared_ptr<pf::BackdropView>& bar, bool)
{
    if (!bar)
        return;
    bool top = bar == m_topBarBackdropView;
    auto& current = top ? m_topItems : m_bottomItems;
    auto& installed = top ? m_topItemsConstraints : m_bottomItemsConstraints;
    // Compares the buttons by identity and order. This early return is what makes it fine to call
    // from every layout pass: an unchanged list touches no views and asks for no further update.
    if (buttons == current)
        return;
    for (const auto& old : current) {
        if (std::find(buttons.begin(), buttons.end(), old) == buttons.end())
            old->removeFromSuperview();
    }
    bar->removeConstraints(installed);

    const auto& slot = top ? m_topBarItemsGuide : m_bottomBarItemsGuide;
    // Matches the direction of each bar: the top one mirrors with the language, the bottom one
    // keeps physical left and right.
    auto start = top ? pf::LayoutAttribute::Leading : pf::LayoutAttribute::Left;
    auto end = top ? pf::LayoutAttribute::Trailing : pf::LayoutAttribute::Right;
    auto edge = [&](const std::shared_ptr<pf::View>& first, pf::LayoutAttribute firstEdge,
                    const std::shared_ptr<pf::View>& second, pf::LayoutAttribute secondEdge, double constant) {
        return pf::LayoutConstraint::constraintWithItem(
            first, firstEdge, pf::LayoutRelation::Equal, second, secondEdge, 1, constant);
    };
    // Buttons are chained from one side of the slot to the other, so their widths plus the gaps
    // set the slot's width. Two buttons of 24 points give 24 + 20 + 24 = 68. An empty list adds
    // nothing, and the slot falls back to zero width.
    pf::LayoutConstraints constraints;
    for (size_t i = 0; i < buttons.size(); ++i) {
        const auto& button = buttons[i];
        bar->contentView()->addSubview(button);
        if (i == 0)
            constraints.push_back(edge(button, start, slot, start, 0));
        constraints.push_back(button->centerYAnchor().constraintEqualToAnchor(slot->centerYAnchor()));
        if (i + 1 < buttons.size())
            constraints.push_back(edge(button, end, buttons[i + 1], start, -buttonGap));
        else
            constraints.push_back(edge(button, end, slot, end, 0));
    }
    bar->addConstraints(constraints);
    current = buttons;
    installed = std::move(constraints);
    // The outer margins depend on whether a bar has any buttons, so their constants must be worked
    // out again.
    setNeedsUpdateConstraints();
}

void GVVideoPlaybackOverlayView::_configureAuxiliaryButtons(bool animated)
{
    if (m_style == StyleInline) {
        _setButtons({ m_fullscreenButton }, m_bottomBarBackdropView, animated);
        return;
    }
    if (m_style != StyleFullscreen)
        return;
    std::vector<std::shared_ptr<pf::Button>> top;
    if (m_scaleButton && m_overrideType == 0) {
        pf::Size layerSize, viewSize;
        if (m_player) {
            if (auto layer = m_player->videoLayer())
                layerSize = layer->bounds().size;
            if (auto view = m_player->videoView())
                viewSize = view->bounds().size;
        }
        // The scale button is offered when picture and view are both wide or both tall. A 1920 x
        // 1080 layer (1.78) in a 320 x 480 view (0.67) differs, so the button is left out. A
        // square counts as wide.
        double a = aspect(layerSize), b = aspect(viewSize);
        if ((a >= 1) == (b >= 1))
            top.push_back(m_scaleButton);
    }
    if (m_allowsExitFromFullscreen)
        top.push_back(m_fullscreenButton);
    _setButtons(top, m_topBarBackdropView, animated);

    std::vector<std::shared_ptr<pf::Button>> bottom;
    // A single audio track leaves nothing to choose, while one subtitle track can already be
    // switched on or off, hence the different limits.
    bool alternates = m_avItem
        && (m_avItem->alternateTrackCount(pf::AlternateTrackAudio) > 1
            || m_avItem->alternateTrackCount(pf::AlternateTrackSubtitle) >= 1);
    if (m_audioAndSubtitlesButton && alternates && m_allowsAudioAndSubtitles)
        bottom.push_back(m_audioAndSubtitlesButton);
    if (m_allowsWirelessPlayback && m_wavryController && m_wavryController->hasRouteOtherThanHandsetAndSpeaker())
        bottom.push_back(m_wavryButton);
    // Asks for the controller only once loading has finished, and the controller itself may still
    // be null or report that the mode isn't possible.
    if (m_allowsPictureInPicture && m_player && m_player->loadState() == GVAVPlayer::LoadReady) {
        auto pip = m_player->pictureInPictureController();
        if (pip && pip->isPictureInPicturePossible())
            bottom.push_back(m_pictureInPictureButton);
    }
    _setButtons(bottom, m_bottomBarBackdropView, animated);
}

// Glyphs.

void GVVideoPlaybackOverlayView::_configureTransportControls()
{
    // Any non-zero override disables the left and play buttons, but the right button is disabled
    // for type 2 alone.
    bool normal = m_overrideType == 0;
    if (m_leftButton) {
        m_leftButton->setEnabled(normal);
        // Skipping is preferred over seeking, so the back button skips unless an override turns it into rewind.
        setGlyph(*m_leftButton, normal ? "VideoPlayer_SkipBackward" : "VideoPlayer_Rewind");
    }
    if (m_playPauseButton) {
        bool active = m_player && m_player->isPlaybackActive();
        setGlyph(*m_playPauseButton, active ? "VideoPlayer_Pause" : "VideoPlayer_Play");
        m_playPauseButton->setEnabled(normal);
    }
    if (m_rightButton) {
        setGlyph(*m_rightButton, "VideoPlayer_SkipForward");
        m_rightButton->setEnabled(m_overrideType != 2);
    }
    setNeedsLayout();
}

void GVVideoPlaybackOverlayView::_updateScaleButton()
{
    if (m_scaleButton && m_overrideType == 0) {
        // The glyph shows what a tap would do, not the current state: while the video fits, the
        // button offers to fill. Having no player counts as fitting.
        bool aspectFit = !m_player || m_player->videoScale() == 0;
        setGlyph(*m_scaleButton, aspectFit ? "VideoPlayer_ScaleToFill" : "VideoPlayer_ScaleToFit");
    }
    // Runs whatever the override, so the layout pass, which calls this method, also brings the
    // choice of buttons up to date.
    _configureAuxiliaryButtons(false);
}

void GVVideoPlaybackOverlayView::_updateWavryButton()
{
    if (!m_wavryButton)
        return;
    auto image = _imageNamed("VideoPlayer_Wavry");
    auto white = Image_GVAdditions::gv_flatImageWithColor(image, pf::Color::white());
    m_wavryButton->setImage(white, pf::ControlStateHighlighted);
    bool wireless = m_wavryController && m_wavryController->pickedRoute().type == pf::MediaRouteType::Wireless;
    if (wireless) {
        // The button may be styled before the overlay is in a window, and a window may have no
        // tint, so a standard blue stands in for both cases.
        auto tint = window() ? window()->tintColor() : std::nullopt;
        m_wavryButton->setImage(
            Image_GVAdditions::gv_flatImageWithColor(image, tint.value_or(pf::Color::rgb(0, 0.48, 1))),
            pf::ControlStateNormal);
        m_wavryButton->setAlpha(1);
        // Screen blending would mix the tint with the backdrop, so the active button is drawn
        // plainly at full opacity. The other branch restores the blend and the dimming.
        pf::BackdropView::clearDrawsAsBackdropOverlay(*m_wavryButton);
    } else {
        m_wavryButton->setImage(white, pf::ControlStateNormal);
        m_wavryButton->setAlpha(disabledAlpha);
        pf::BackdropView::setDrawsAsBackdropOverlay(*m_wavryButton, pf::BlendMode::Screen);
    }
    m_wavryButton->sizeToFit();
}

void GVVideoPlaybackOverlayView::_updateVolumeImage(float volume)
{
    if (!m_volumeSlider)
        return;
    // Each limit belongs to the step above it: 0.25 shows Low, 0.5 Mid and 0.75 Hi. Anything below
    // 0.25 shows Off, even if it isn't silent.
    const char* name = volume < 0.25f ? "VideoPlayer_Speaker_Off"
        : volume < 0.5f               ? "VideoPlayer_Speaker_Low"
        : volume < 0.75f              ? "VideoPlayer_Speaker_Mid"
                                      : "VideoPlayer_Speaker_Hi";
    m_volumeSlider->setMinimumValueImage(_imageNamed(name, pf::ControlStateDisabled));
}

// The layout pass.

void GVVideoPlaybackOverlayView::layoutSubviews()
{
    pf::View::layoutSubviews();
    _updateTopBarBoundsBasedConstraints();
    _updateScaleButton();
    // The margins and buttons may just have changed, so the top bar is laid out now; otherwise the
    // scrubber's width read below would be that of the previous layout.
    if (m_topBarBackdropView)
        m_topBarBackdropView->layoutIfNeeded();
    bool loadingShows = m_loadingIndicator && m_loadingIndicator->window() && !m_loadingIndicator->isHidden();
    // A scrubber narrower than 150 points is hidden. While the loading indicator is on screen its
    // visibility is left alone, so this pass can't bring back a scrubber hidden for loading.
    if (m_scrubber && !loadingShows)
        m_scrubber->setHidden(m_scrubber->frame().width() < 150);
    if (m_statusBar)
        m_statusBar->setHidden(_shouldHideStatusBar());
}
