/*
 * Builds and lays out a grid cell's parts: image, title, highlight, badge, close box, selection
 * marks and spinner. A part's getter creates its view on the first call, so code that must not
 * bring a part into being tests the member pointer instead. State setters store a flag and ask for
 * layout, and layoutSubviews() turns the flags into frames and stacking order, starting from the
 * image's rectangle. Jiggling, grabbing and frame changes all work on the cell's layer, so
 * setFrame() records the resting position that the end of a jiggle restores.
 */
#include "framework/Bookshelf/GVGridCellDesign.h"

#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"

#include <cmath>
#include <cstdlib>

namespace {

// Halves away from zero, as the platform's rounding does.
double near(double value)
{
    return std::round(value);
}

// Shared by the plain and the masked highlight, so that both darken alike.
pf::Color highlightColor()
{
    return pf::Color::black().withAlpha(0.3);
}

// The transform with both scale factors set to `scale`, its rotation, shear and translation kept.
pf::AffineTransform withScale(const pf::AffineTransform& t, double scale)
{
    pf::AffineTransform result = t;
    // The length of a row of the matrix is the scale of that axis, whatever the rotation: a
    // quarter turn at double size has a 0 and b 2, so sx is 2, and a new scale of 1.25 gives b
    // 1.25.
    double sx = std::hypot(t.a, t.b);
    double sy = std::hypot(t.c, t.d);
    if (sx > 0) {
        result.a = t.a / sx * scale;
        result.b = t.b / sx * scale;
    } else {
        // An axis collapsed to zero length has no direction to keep and cannot be divided by, so
        // it comes back unrotated.
        result.a = scale;
    }
    if (sy > 0) {
        result.c = t.c / sy * scale;
        result.d = t.d / sy * scale;
    } else {
        result.d = scale;
    }
    return result;
}

// One coordinate of a jiggle offset: -1 or 0 points.
double jitterOffset()
{
    // The value before rounding down runs from -0.25 to just under 0.25: a draw of 499 gives
    // -0.0005 and so -1, a draw of 500 gives 0. Half the draws fall on each side.
    return std::floor(static_cast<double>(std::rand() % 1000) / 1000.0 * 2 * 0.25 - 0.25);
}

// Where in its 0.05 to 10 s cycle a cell's jiggle starts, so that neighbours move out of step.
double jitterPhase()
{
    // Five draws share each step of 0.05 s: 1 to 5 give one step, 0.05 s, and 996 to 1000 give 200
    // steps, 10 s.
    return std::ceil(static_cast<double>(std::rand() % 1000 + 1) * 0.19999999) * 0.05;
}

// The same two keys are used to add, find and remove the animations, so they must stay in step
// with isJiggling() and setJiggling().
constexpr const char* jitterPositionKey = "JitterPosition";
constexpr const char* jitterTransformKey = "JitterTransform";

// Started now, at its phase: an animation that waited out a begin time of up to 10 s would leave cells still.
std::shared_ptr<pf::KeyframeAnimation> jitterPositionAnimation()
{
    auto animation = pf::KeyframeAnimation::create("position");
    animation->setDuration(0.25);
    // Additive values are offsets from the layer's own position, which itself stays unchanged
    // while the cell jiggles.
    animation->setAdditive(true);
    animation->setRepeatCount(pf::Animation::repeatForever);
    pf::Point first(jitterOffset(), jitterOffset());
    std::vector<pf::AnimationValue> values { first };
    for (int i = 0; i < 3; ++i)
        values.push_back(pf::Point(jitterOffset(), jitterOffset()));
    // The path ends on its first point, so each repeat joins the last without a jump.
    values.push_back(first);
    animation->setValues(std::move(values));
    animation->setTimeOffset(jitterPhase());
    return animation;
}

std::shared_ptr<pf::KeyframeAnimation> jitterTransformAnimation()
{
    auto animation = pf::KeyframeAnimation::create("transform");
    animation->setValueFunction(pf::PropertyAnimation::ValueFunction::RotateZ);
    animation->setDuration(0.25);
    animation->setAdditive(true);
    animation->setRepeatCount(pf::Animation::repeatForever);
    // Angles in radians, about 1.2 degrees to either side. The first and last are equal, so the
    // repeat is seamless.
    animation->setValues({ -0.020943951, 0.020943951, -0.020943951 });
    // Drawn separately from the position's phase, so the turn and the shift of one cell need not
    // run in step.
    animation->setTimeOffset(jitterPhase());
    return animation;
}

} // namespace

// Lays the cell out again whenever its image view's image is set.
template <typename Base> class GVGridCellDesign<Base>::ImageObserver : public pf::KeyValueObserver {
public:
    explicit ImageObserver(std::weak_ptr<pf::View> cell)
        : m_cell(std::move(cell))
    {
    }
    void observeValueForKeyPath(const pf::String&, pf::Object&, const pf::Dictionary&, void*) override
    {
        if (auto cell = m_cell.lock())
            cell->setNeedsLayout();
    }

private:
    // Weak because the cell owns the observer; a strong pointer would keep both alive for ever.
    std::weak_ptr<pf::View> m_cell;
};

template <typename Base>
GVGridCellDesign<Base>::GVGridCellDesign(const pf::Rect& frame)
    : Base(frame)
{
}

template <typename Base> GVGridCellDesign<Base>::~GVGridCellDesign()
{
    // The image view can outlive the cell if someone else holds it, so the registration is undone
    // here. If imageView() was never called, there is nothing to undo.
    if (m_imageView && m_imageObserver)
        pf::removeObserver(*m_imageView, m_imageObserver.get(), "image");
}

template <typename Base> const std::shared_ptr<pf::View>& GVGridCellDesign<Base>::contentView()
{
    // Decided at compile time: a collection view cell brings its own content view, while a plain
    // view gets one here on first use.
    if constexpr (std::is_base_of_v<pf::CollectionViewCell, Base>) {
        return Base::contentView();
    } else {
        if (!m_contentView) {
            m_contentView = pf::View::create(bounds());
            // Layout never sets the content view's frame; this mask is what makes it follow the
            // cell's size.
            m_contentView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
            addSubview(m_contentView);
        }
        return m_contentView;
    }
}

template <typename Base> void GVGridCellDesign<Base>::fadeCloseBox(bool show, double duration)
{
    // Showing may create the box. Hiding works only on one that exists, so fading out a missing
    // box does nothing.
    auto box = show ? closeBox() : m_closeBox;
    if (!box)
        return;
    pf::View::beginAnimations("fadeInCloseBox");
    pf::View::setAnimationDuration(duration);
    box->setAlpha(show ? 1 : 0);
    pf::View::commitAnimations();
}

template <typename Base> bool GVGridCellDesign<Base>::isJiggling()
{
    // Either animation counts, so that setJiggling(false) also cleans up when only one of them is
    // left.
    return layer().animationForKey(jitterPositionKey) || layer().animationForKey(jitterTransformKey);
}

template <typename Base> const std::shared_ptr<pf::ImageView>& GVGridCellDesign<Base>::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<pf::ImageView>(pf::Rect());
        m_imageView->setContentMode(
            m_imageGravity == 1 ? pf::ViewContentMode::Center : pf::ViewContentMode::ScaleAspectFit);
        m_imageView->setClipsToBounds(false);
        m_imageView->setOpaque(true);
        // Index 0 keeps the image behind the other parts, even when they were created before it.
        contentView()->insertSubviewAt(m_imageView, 0);
        // This needs a cell already owned by a shared pointer, so imageView() cannot be called
        // from a constructor.
        m_imageObserver = std::make_shared<ImageObserver>(std::static_pointer_cast<pf::View>(this->shared_from_this()));
        // The initial option reports once on registration, so a first layout is requested even
        // before an image is set.
        pf::addObserver(*m_imageView, m_imageObserver, "image", pf::KeyValueObservingOptionInitial, m_imageView.get());
    }
    return m_imageView;
}

template <typename Base> const std::shared_ptr<pf::Label>& GVGridCellDesign<Base>::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = pf::Label::create();
        m_textLabel->setContentMode(pf::ViewContentMode::ScaleAspectFill);
        m_textLabel->setClipsToBounds(true);
        m_textLabel->setFont(pf::Font::systemFont(11));
        m_textLabel->setBackgroundColor(pf::Color::clear());
        m_textLabel->setTextAlignment(pf::Label::Alignment::Center);
        // Picks up a title that setTitle() stored before the label existed.
        m_textLabel->setText(m_title);
        contentView()->addSubview(m_textLabel);
    }
    return m_textLabel;
}

template <typename Base> void GVGridCellDesign<Base>::setTitle(const pf::String& title)
{
    m_title = title;
    if (m_textLabel)
        m_textLabel->setText(title);
}

template <typename Base> void GVGridCellDesign<Base>::setUseMaskForHighlightView(bool use)
{
    if (use == m_useMaskForHighlightView)
        return;
    m_useMaskForHighlightView = use;
    // An existing highlight was built in the other style; once it is dropped, the next
    // highlightView() call makes the right kind.
    _removeHighlightView();
}

template <typename Base> const std::shared_ptr<pf::View>& GVGridCellDesign<Base>::highlightView()
{
    if (!m_highlightView) {
        // Reads the member and not the getter, so that asking for a highlight does not create an
        // image view. Without an image, the highlight is a plain tinted view even when the mask is
        // wanted.
        auto image = m_imageView ? m_imageView->image() : nullptr;
        if (m_useMaskForHighlightView && image) {
            auto mask = std::make_shared<pf::ImageView>(Image_GVAdditions::imageMaskWithColor(image, highlightColor()));
            // A centred image is not scaled to fit, so its mask must be centred too or the two
            // would not line up.
            if (m_imageGravity == 1)
                mask->setContentMode(m_imageView->contentMode());
            m_highlightView = mask;
        } else {
            m_highlightView = pf::View::create();
            m_highlightView->setOpaque(false);
            m_highlightView->setBackgroundColor(highlightColor());
        }
        contentView()->addSubview(m_highlightView);
        // The highlight was just added on top, so an existing badge has to be raised above it
        // again.
        if (m_badgeView)
            contentView()->bringSubviewToFront(m_badgeView.get());
    }
    return m_highlightView;
}

template <typename Base> const std::shared_ptr<pf::ActivityIndicatorView>& GVGridCellDesign<Base>::workingView()
{
    if (!m_workingView) {
        m_workingView = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::White);
        m_workingView->setHidesWhenStopped(true);
        contentView()->addSubview(m_workingView);
    }
    return m_workingView;
}

template <typename Base> void GVGridCellDesign<Base>::_removeWorkingView()
{
    if (m_workingView)
        m_workingView->removeFromSuperview();
    m_workingView = nullptr;
}

template <typename Base> const std::shared_ptr<pf::Button>& GVGridCellDesign<Base>::closeBox()
{
    if (!m_closeBox) {
        m_closeBox = pf::Button::buttonWithType(pf::ButtonType::Custom);
        m_closeBox->setImage(pf::Image::named("closebox.png"), 0);
        m_closeBox->sizeToFit();
        // Starts invisible, so that the first fadeCloseBox() has something to fade in from.
        m_closeBox->setAlpha(0);
        m_closeBox->addTarget(
            this->shared_from_this(), "deleteConfirmationControlWasClicked:", pf::ControlEventTouchUpInside);
        contentView()->addSubview(m_closeBox);
    }
    return m_closeBox;
}

template <typename Base> const std::shared_ptr<pf::ImageView>& GVGridCellDesign<Base>::badgeView()
{
    if (!m_badgeView) {
        auto image = pf::Image::named("TVBadge.png");
        // The left cap keeps the ends of the badge undistorted when it is drawn wider than its
        // image; a top cap of 0 means no vertical stretching.
        m_badgeView = std::make_shared<pf::ImageView>(image ? image->stretchable(15, 0) : nullptr);
        m_badgeView->setFrame(pf::Rect(0, 0, 31, 31));
        m_badgeView->setContentMode(
            m_imageGravity == 1 ? pf::ViewContentMode::Center : pf::ViewContentMode::ScaleAspectFit);
        m_badgeView->setClipsToBounds(false);
        contentView()->addSubview(m_badgeView);
    }
    return m_badgeView;
}

template <typename Base> const std::shared_ptr<pf::Label>& GVGridCellDesign<Base>::badgeLabel()
{
    if (!m_badgeLabel) {
        // The label lives inside the badge, so asking for the label creates the badge as well.
        auto& badge = badgeView();
        m_badgeLabel = pf::Label::create(badge->bounds());
        m_badgeLabel->setTextAlignment(pf::Label::Alignment::Center);
        m_badgeLabel->setFont(pf::Font::boldSystemFont(17));
        m_badgeLabel->setTextColor(pf::Color::white());
        m_badgeLabel->setBackgroundColor(pf::Color::clear());
        m_badgeLabel->setAdjustsFontSizeToFitWidth(true);
        // Long text shrinks from 17 points down to 8 at the smallest.
        m_badgeLabel->setMinimumScaleFactor(static_cast<float>(8.0 / 17.0));
        badge->addSubview(m_badgeLabel);
    }
    return m_badgeLabel;
}

template <typename Base> const std::shared_ptr<pf::View>& GVGridCellDesign<Base>::selectedWhitewashView()
{
    // Unlike the other parts, this view is not added to the content view here; layoutSubviews()
    // does that while the cell is selected.
    if (!m_selectedWhitewashView) {
        m_selectedWhitewashView = pf::View::create();
        m_selectedWhitewashView->setOpaque(false);
        m_selectedWhitewashView->setBackgroundColor(pf::Color::white().withAlpha(0.5));
    }
    return m_selectedWhitewashView;
}

template <typename Base> const std::shared_ptr<pf::ImageView>& GVGridCellDesign<Base>::selectedBadgeView()
{
    if (!m_selectedBadgeView) {
        m_selectedBadgeView = std::make_shared<pf::ImageView>(pf::Image::named("blue_circle_checkmark.png"));
        m_selectedBadgeView->setFrame(pf::Rect(0, 0, 29, 29));
        contentView()->addSubview(m_selectedBadgeView);
    }
    return m_selectedBadgeView;
}

template <typename Base> void GVGridCellDesign<Base>::_removeHighlightView()
{
    if (m_highlightView)
        m_highlightView->removeFromSuperview();
    // Cleared as well as detached, so that the next highlightView() call builds one for the image
    // and style of that moment.
    m_highlightView = nullptr;
}

template <typename Base> void GVGridCellDesign<Base>::_removeCloseBox()
{
    if (m_closeBox)
        m_closeBox->removeFromSuperview();
    m_closeBox = nullptr;
}

template <typename Base> void GVGridCellDesign<Base>::_removeSelectedBadgeView()
{
    if (m_selectedBadgeView)
        m_selectedBadgeView->removeFromSuperview();
    m_selectedBadgeView = nullptr;
    // The wash and the check mark belong to the same state, so they go together.
    if (m_selectedWhitewashView)
        m_selectedWhitewashView->removeFromSuperview();
    m_selectedWhitewashView = nullptr;
}

template <typename Base> void GVGridCellDesign<Base>::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    imageView()->setHighlighted(highlighted);
    if (highlighted) {
        // Without m_showSelectionView only the image view's own highlighted state changes and no
        // overlay is made.
        if (m_showSelectionView)
            highlightView();
    } else {
        _removeHighlightView();
    }
    // A new highlight view has no useful frame yet; the layout pass gives it one.
    setNeedsLayout();
}

template <typename Base> void GVGridCellDesign<Base>::setWorking(bool working)
{
    m_working = working;
    if (working) {
        workingView()->startAnimating();
    } else if (m_workingView) {
        m_workingView->stopAnimating();
        // The spinner is removed and not just stopped, so that a cell which is no longer working
        // carries no spare view.
        _removeWorkingView();
    }
    setNeedsLayout();
}

template <typename Base> void GVGridCellDesign<Base>::setImageGravity(int32_t gravity)
{
    m_imageGravity = gravity;
    if (m_imageView)
        m_imageView->setContentMode(gravity == 1 ? pf::ViewContentMode::Center : pf::ViewContentMode::ScaleAspectFit);
    setNeedsLayout();
}

template <typename Base> void GVGridCellDesign<Base>::setBadgeText(const pf::String& text)
{
    // The label getter creates the badge too, even for null text, which is why the label can be
    // used below without a test.
    badgeLabel()->setText(text);
    if (!text.isEmpty())
        badgeView();
    setNeedsLayout();
    // Null and empty differ here: null text hides the badge, while an empty string leaves it
    // showing without text.
    bool hidden = text.isNull();
    if (m_badgeView)
        m_badgeView->setHidden(hidden);
    m_badgeLabel->setHidden(hidden);
}

template <typename Base> void GVGridCellDesign<Base>::setBadgeLabelNumber(std::optional<int64_t> number)
{
    pf::String text;
    // No number and 0 both leave the text null, and so hide the badge.
    if (number && *number != 0) {
        pf::String format = pf::Bundle::mainBundle()->localizedString("UnwatchedNumber", "", "");
        text = pf::format(format, pf::String::number(static_cast<long long>(*number)));
    }
    setBadgeText(text);
}

template <typename Base> void GVGridCellDesign<Base>::setNewBadge(bool isNew)
{
    setBadgeText(isNew ? pf::Bundle::mainBundle()->localizedString("NewItemsLabelNoNumber", "", "") : pf::String());
}

template <typename Base> void GVGridCellDesign<Base>::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Where highlightedBeforeDeselection() says so, losing the selection also clears the
    // highlight; gaining it does not.
    if (highlightedBeforeDeselection() && !selected)
        setHighlighted(false);
    // The marks are made by layoutSubviews() but taken down here at once, since layout does not
    // remove them.
    if (!selected)
        _removeSelectedBadgeView();
    setNeedsLayout();
}

template <typename Base> void GVGridCellDesign<Base>::setCanDelete(bool canDelete)
{
    if (canDelete == m_canDelete)
        return;
    m_canDelete = canDelete;
    // Outside editing the flag is only stored; setEditingAnimated() reads it when editing starts.
    if (m_editing)
        showCloseBoxForEditing(canDelete, false);
}

template <typename Base> void GVGridCellDesign<Base>::setEditingAnimated(bool editing, bool animated)
{
    // A grabbed cell cannot enter editing but may leave it.
    if (editing == m_editing || (editing && m_grabbed))
        return;
    m_editing = editing;
    // Given the test above, m_grabbed matters only when editing ends: a grabbed cell that can be
    // deleted then still asks for its close box.
    showCloseBoxForEditing(m_canDelete && (editing || m_grabbed), animated);
    if (editing)
        setHighlighted(false);
    setJiggling(editing && m_jiggleWhenEditing);
    setNeedsLayout();
}

template <typename Base> void GVGridCellDesign<Base>::setJiggleWhenEditing(bool jiggle)
{
    if (jiggle == m_jiggleWhenEditing)
        return;
    m_jiggleWhenEditing = jiggle;
    setJiggling(jiggle && m_editing);
}

template <typename Base> void GVGridCellDesign<Base>::setJiggling(bool jiggling)
{
    auto& layer = this->layer();
    if (jiggling) {
        // Tested one by one, so that a repeated call neither restarts nor replaces an animation
        // that is running.
        if (!layer.animationForKey(jitterPositionKey))
            layer.addAnimation(jitterPositionAnimation(), jitterPositionKey);
        if (!layer.animationForKey(jitterTransformKey))
            layer.addAnimation(jitterTransformAnimation(), jitterTransformKey);
        return;
    }
    // A cell that is not jiggling must not reach the lines below, which would move it to the
    // stored resting position for no reason.
    if (!isJiggling())
        return;
    layer.removeAnimationForKey(jitterPositionKey);
    layer.removeAnimationForKey(jitterTransformKey);
    layer.setPosition(m_unjitterPoint);
}

template <typename Base> void GVGridCellDesign<Base>::setEnlargedSelectedState(bool open)
{
    m_openSelected = open;
    // Frames are set at once and not at the next layout pass, so a call made inside an animation
    // animates them.
    placeImageView(bounds());
    if (m_textLabel && !m_textLabel->text().isEmpty())
        m_textLabel->setFrame(titleRectForBounds(bounds()));
    if (m_badgeView) {
        // The badge hangs on the image's corner, and the image has just moved.
        layoutBadgeViewForImageFrame(imageView()->frame());
        contentView()->bringSubviewToFront(m_badgeView.get());
    }
}

template <typename Base> void GVGridCellDesign<Base>::setGrabbed(bool grabbed)
{
    if (grabbed == m_grabbed)
        return;
    m_grabbed = grabbed;
    pf::AffineTransform current = transform();
    // Only made transparent, so that the same highlight view comes back on release.
    if (m_highlightView)
        m_highlightView->setAlpha(grabbed ? 0 : 1);
    setAlpha(1);
    // The scale is set, not multiplied: grabbing gives 1.25 and releasing gives exactly 1,
    // whatever the scale was before, and a rotation is kept.
    setTransform(withScale(current, grabbed ? 1.25 : 1.0));
}

template <typename Base> void GVGridCellDesign<Base>::prepareForReuse()
{
    m_showSelectionView = false;
    // Setting the image also triggers the observer, which requests a layout.
    imageView()->setImage(nullptr);
    textLabel()->setText(pf::String());
    setHighlighted(false);
    setWorking(false);
    setEditing(false);
    this->setHidden(false);
    setTransform(pf::AffineTransform::identity());
    setBadgeLabelNumber(std::nullopt);
    setSelected(false);
    setEnlargedSelectedState(false);
    // The removals follow the setters above, which may still work on these parts.
    _removeSelectedBadgeView();
    _removeHighlightView();
    _removeCloseBox();
}

template <typename Base> pf::EdgeInsets GVGridCellDesign<Base>::snapshotEdgeInsets()
{
    pf::Rect b = bounds();
    pf::Rect all = b;
    for (const auto& subview : subviews())
        all = all.unionWith(subview->frame());
    if (all == b)
        return {};
    // A subview that sticks out gives a negative inset. For bounds of 100 by 140 and a subview
    // starting at (-10, -8), the top is -8 and the left -10, while the bottom and right stay 0 if
    // nothing passes them.
    return { all.minY() - b.minY(), all.minX() - b.minX(), b.maxY() - all.maxY(), b.maxX() - all.maxX() };
}

template <typename Base> pf::Size GVGridCellDesign<Base>::scaledImageSizeForBounds(const pf::Rect& bounds)
{
    pf::Size size = bounds.size;
    auto image = m_imageView ? m_imageView->image() : nullptr;
    if (!image)
        return size;
    pf::Size imageSize = image->size();
    // A side of zero length has no aspect: the bounds' size stands.
    if (imageSize.width <= 0 || imageSize.height <= 0 || size.width <= 0 || size.height <= 0)
        return size;
    // Aspect ratios of the image and the bounds; the longer side is cut to fit. In bounds of 100
    // by 200, an image of 200 by 300 has 0.67 against 0.5, so the height becomes 150. An image of
    // 100 by 300 has 0.33, so the width becomes 67.
    float a = static_cast<float>(imageSize.width / imageSize.height);
    float b = static_cast<float>(size.width / size.height);
    if (a > b)
        size.height = std::round(static_cast<float>(size.height) * (b / a));
    else if (a < b)
        size.width = std::round(static_cast<float>(size.width) * (a / b));
    return size;
}

template <typename Base> pf::Rect GVGridCellDesign<Base>::imageRectForBounds(const pf::Rect& bounds)
{
    pf::Size s = scaledImageSizeForBounds(bounds);
    // Centres the image across the bounds, rounded up to a whole point: a width of 67 in 100
    // leaves 16.5 and gives 17.
    double x = std::ceil((bounds.size.width - s.width) * 0.5);
    switch (m_imageGravity) {
    case 1:
        return pf::Rect(x, std::ceil((bounds.size.height - s.height) * 0.5), s.width, s.height);
    case 2:
        return pf::Rect(x, 0, s.width, s.height);
    case 3:
        return pf::Rect(bounds.size.width - s.width, 0, s.width, s.height);
    case 4: {
        // The height comes from the label's current frame, so layoutSubviews() sizes the title
        // before it places the image.
        double titleHeight = textLabel()->frame().size.height;
        pf::Rect above(0, 0, bounds.size.width, bounds.size.height - titleHeight - 5);
        pf::Size t = scaledImageSizeForBounds(above);
        // Stands at the left, 5 points above the title. With bounds of 100 by 200 and a title 20
        // high, the space above is 100 by 175; an image of 200 by 300 becomes 100 by 150 at y 25
        // and ends at 175.
        return pf::Rect(0, bounds.size.height - titleHeight - t.height - 5, t.width, t.height);
    }
    default:
        // Gravities outside 0 to 4 place the image as 0 does.
        return pf::Rect(x, bounds.size.height - s.height, s.width, s.height);
    }
}

template <typename Base> pf::Rect GVGridCellDesign<Base>::titleRectForBounds(const pf::Rect& bounds)
{
    pf::Rect content = contentRectForBounds(bounds);
    // One line across the full width, 5 points below the content; the height is rounded up so that
    // the line is not cut.
    return pf::Rect(0, content.maxY() + 5, bounds.size.width, std::ceil(textLabel()->font().lineHeight()));
}

template <typename Base> void GVGridCellDesign<Base>::layoutBadgeViewForImageFrame(const pf::Rect& image)
{
    auto& badge = badgeView();
    pf::Size size = badge->frame().size;
    // The badge overhangs the image's top right corner. For an image ending at x 100 with its top
    // at y 50, a badge of 31 by 31 goes to x 79 and y 38, so it sticks out 10 points to the right
    // and 12 above.
    badge->setFrame(pf::Rect(
        image.maxX() - near(size.width) + 10, image.minY() - near(size.height * 0.5) + 4, size.width, size.height));
}

template <typename Base> void GVGridCellDesign<Base>::layoutBadgeLabelForBadgeViewBounds(const pf::Rect& badgeBounds)
{
    pf::Rect frame = badgeBounds;
    // On a screen of scale 1 the label sits one point higher; otherwise it fills the badge
    // exactly.
    if (pf::Device::current().mainScreen().scale <= 1)
        frame.origin.y -= 1;
    badgeLabel()->setFrame(frame);
}

template <typename Base> void GVGridCellDesign<Base>::layoutSelectedWhitewashView()
{
    // Covers the image only, so the title keeps its full colour.
    selectedWhitewashView()->setFrame(imageView()->frame());
}

template <typename Base> void GVGridCellDesign<Base>::layoutSelectedBadgeViewWithContentFrame(const pf::Rect& content)
{
    auto& check = selectedBadgeView();
    pf::Size size = check->frame().size;
    // Inside the bottom right corner, 6 points from both edges: for content of 100 by 200 at the
    // origin, the 29-point mark goes to (65, 165).
    check->setFrame(pf::Rect(content.origin.x + content.size.width - size.width - 6,
        content.origin.y + content.size.height - size.height - 6, size.width, size.height));
}

template <typename Base> void GVGridCellDesign<Base>::placeImageView(const pf::Rect& b)
{
    pf::Rect image = imageRectForBounds(b);
    // Applied after the image has been fitted, so parts placed from the image view's frame
    // afterwards, such as the badge, follow the open state too.
    if (m_openSelected) {
        image = image.insetBy(kOpenSelectionScale, kOpenSelectionScale);
        image.origin.y += kOpenSelectionYOffset;
    }
    imageView()->setFrame(image);
}

template <typename Base> void GVGridCellDesign<Base>::layoutSubviews()
{
    // The blocks below also fix the stacking, since each raises its part above the earlier ones.
    // When all are present, the order from back to front is highlight, close box, badge, wash,
    // check mark, spinner.
    pf::Rect b = bounds();
    if (m_textLabel && !m_textLabel->text().isEmpty()) {
        pf::Rect title = titleRectForBounds(b);
        if (m_textLabel->frame() != title)
            m_textLabel->setFrame(title);
    }
    placeImageView(b);
    pf::Rect image = imageView()->frame();
    pf::Rect content = contentRectForBounds(b);
    if (m_highlightView && m_showSelectionView) {
        m_highlightView->setFrame(selectionFrame());
        contentView()->bringSubviewToFront(m_highlightView.get());
    }
    if (m_closeBox && m_canDelete && m_editing) {
        // Centred almost on the content's top left corner, so most of the box lies outside the
        // content; pointInside() and hitTest() allow for that.
        m_closeBox->setCenter({ content.origin.x + 1, content.origin.y + 1.5 });
        contentView()->bringSubviewToFront(m_closeBox.get());
    }
    if (m_badgeView) {
        layoutBadgeViewForImageFrame(image);
        layoutBadgeLabelForBadgeViewBounds(m_badgeView->bounds());
        contentView()->bringSubviewToFront(m_badgeView.get());
    }
    if (m_selected) {
        if (!m_hidesWhitewash) {
            layoutSelectedWhitewashView();
            // Runs on each pass while selected; adding a view that is already there moves it to
            // the front and makes no second one.
            contentView()->addSubview(m_selectedWhitewashView);
        }
        layoutSelectedBadgeViewWithContentFrame(content);
        contentView()->bringSubviewToFront(m_selectedBadgeView.get());
    }
    if (m_working) {
        auto& spinner = workingView();
        pf::Size size = spinner->frame().size;
        // Centres the spinner on the image, with each half rounded to whole points. For an image
        // of 100 by 150 at (0, 50) and a spinner 20 wide and high, the result is (40, 115).
        spinner->setFrame(pf::Rect(image.maxX() - near(image.size.width * 0.5) - near(size.width * 0.5),
            image.maxY() - near(image.size.height * 0.5) - near(size.height * 0.5), size.width, size.height));
        spinner->startAnimating();
        contentView()->bringSubviewToFront(spinner.get());
    } else if (m_workingView) {
        // Stopping is enough to make it disappear, because the spinner hides itself when stopped.
        m_workingView->stopAnimating();
    }
}

template <typename Base> void GVGridCellDesign<Base>::setFrame(const pf::Rect& frame)
{
    // While grabbed, the frame is set with the enlarged transform in place, and the stored resting
    // position stays as it was.
    if (m_grabbed) {
        Base::setFrame(frame);
        return;
    }
    pf::AffineTransform remembered = transform();
    bool transformed = remembered != pf::AffineTransform::identity();
    // A frame set under a transform is converted back into bounds: at a scale of 1.25, a frame 100
    // wide would leave bounds only 80 wide. The transform is therefore taken off first and put
    // back at the end.
    if (transformed)
        setTransform(pf::AffineTransform::identity());
    Base::setFrame(frame);
    // The jiggle is additive and leaves this position alone, so the value is right even when the
    // frame changes in the middle of a jiggle.
    m_unjitterPoint = layer().position();
    if (transformed)
        setTransform(remembered);
}

template <typename Base> bool GVGridCellDesign<Base>::pointInside(pf::Point point)
{
    // The close box overhangs the cell, so points on it count as inside even where they lie beyond
    // the cell's bounds.
    if (m_closeBox && m_closeBox->pointInside(this->convertPointToView(point, m_closeBox.get())))
        return true;
    return Base::pointInside(point);
}

template <typename Base> std::shared_ptr<pf::View> GVGridCellDesign<Base>::hitTest(pf::Point point)
{
    if (m_closeBox) {
        // The box is asked first, so that it wins the touch wherever it overlaps other parts of
        // the cell.
        if (auto hit = m_closeBox->hitTest(this->convertPointToView(point, m_closeBox.get())))
            return hit;
    }
    return Base::hitTest(point);
}

// The member bodies are in this source file, so each base class needs its own line here; using the
// template with another base without one would fail to link.
template class GVGridCellDesign<pf::View>;
template class GVGridCellDesign<pf::CollectionViewCell>;
