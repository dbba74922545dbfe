#include "framework/Bookshelf/GVGridViewCell.h"

#include "framework/Bookshelf/GVGridView.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/Font.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/MethodDispatch.h"
#include "platform/ui/Accessibility.h"

#include <cmath>
#include <mutex>

namespace {

const char* const traitsSelector = "accessibilityTraits";
const char* const elementSelector = "isAccessibilityElement";
const char* const scrollSelector = "accessibilityScrollToVisible";

// Halves away from zero, as the platform's rounding does.
double near(double value)
{
    return std::round(value);
}

pf::Color highlightColor()
{
    return pf::Color::black().withAlpha(0.3);
}

// The transform with both scale factors set to `scale`, its rotation, shear and translation kept.
pf::AffineTransform withScale(const pf::AffineTransform& t, double scale)
{
    pf::AffineTransform result = t;
    double sx = std::hypot(t.a, t.b);
    double sy = std::hypot(t.c, t.d);
    if (sx > 0) {
        result.a = t.a / sx * scale;
        result.b = t.b / sx * scale;
    } else {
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

} // namespace

void GVGridViewCell::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        if (!registry.classNamed("View"))
            registry.registerClass<pf::View>("View", "");
        registry.registerClass<GVGridViewCell>(className_, "View", [](pf::ClassBuilder<GVGridViewCell>& builder) {
            builder.readonlyProperty("isSelected", &GVGridViewCell::isSelected);
            builder.method(traitsSelector, "Q@:", [](GVGridViewCell& cell, const pf::Arguments&) {
                return pf::Value(static_cast<unsigned long long>(cell.View::accessibilityTraits()));
            });
            builder.method(
                elementSelector, "c@:", [](GVGridViewCell&, const pf::Arguments&) { return pf::Value(true); });
            builder.method("deleteConfirmationControlWasClicked:", "v@:@",
                [](GVGridViewCell& cell, const pf::Arguments& arguments) {
                    cell.deleteConfirmationControlWasClicked(arguments.empty() ? nullptr : arguments[0].objectValue());
                    return pf::Value();
                });
            builder.method(
                scrollSelector, "c@:", [](GVGridViewCell&, const pf::Arguments&) { return pf::Value(false); });
        });
    });
}

std::shared_ptr<GVGridViewCell> GVGridViewCell::create(const pf::Rect& frame)
{
    auto cell = std::make_shared<GVGridViewCell>(frame);
    cell->prepareForReuse();
    return cell;
}

GVGridViewCell::GVGridViewCell(const pf::Rect& frame)
    : pf::View(frame)
{
    registerClass();
}

GVGridViewCell::~GVGridViewCell() = default;

const std::shared_ptr<pf::View>& GVGridViewCell::contentView()
{
    if (!m_contentView) {
        m_contentView = pf::View::create(bounds());
        m_contentView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
        addSubview(m_contentView);
    }
    return m_contentView;
}

const std::shared_ptr<pf::ImageView>& GVGridViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<pf::ImageView>(pf::Rect());
        m_imageView->setContentMode(
            m_imageGravity == 1 ? pf::ViewContentMode::Center : pf::ViewContentMode::ScaleAspectFit);
        m_imageView->setClipsToBounds(false);
        m_imageView->setOpaque(true);
        contentView()->insertSubviewAt(m_imageView, 0);
    }
    return m_imageView;
}

const std::shared_ptr<pf::Label>& GVGridViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = pf::Label::create();
        m_textLabel->setContentMode(pf::ViewContentMode::ScaleAspectFill);
        m_textLabel->setClipsToBounds(true);
        m_textLabel->setFont(pf::Font::systemFont(11));
        m_textLabel->setBackgroundColor(pf::Color::clear());
        m_textLabel->setTextAlignment(pf::Label::Alignment::Center);
        m_textLabel->setText(m_title);
        contentView()->addSubview(m_textLabel);
    }
    return m_textLabel;
}

void GVGridViewCell::setTitle(const pf::String& title)
{
    m_title = title;
    if (m_textLabel)
        m_textLabel->setText(title);
}

void GVGridViewCell::setUseMaskForHighlightView(bool use)
{
    if (use == m_useMaskForHighlightView)
        return;
    m_useMaskForHighlightView = use;
    _removeHighlightView();
}

const std::shared_ptr<pf::View>& GVGridViewCell::highlightView()
{
    if (!m_highlightView) {
        auto image = m_imageView ? m_imageView->image() : nullptr;
        if (m_useMaskForHighlightView && image) {
            auto mask = std::make_shared<pf::ImageView>(Image_GVAdditions::imageMaskWithColor(image, highlightColor()));
            if (m_imageGravity == 1)
                mask->setContentMode(m_imageView->contentMode());
            m_highlightView = mask;
        } else {
            m_highlightView = pf::View::create();
            m_highlightView->setOpaque(false);
            m_highlightView->setBackgroundColor(highlightColor());
        }
        contentView()->addSubview(m_highlightView);
        if (m_badgeView)
            contentView()->bringSubviewToFront(m_badgeView.get());
    }
    return m_highlightView;
}

const std::shared_ptr<pf::ActivityIndicatorView>& GVGridViewCell::workingView()
{
    if (!m_workingView) {
        m_workingView = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::White);
        m_workingView->setHidesWhenStopped(true);
        contentView()->addSubview(m_workingView);
    }
    return m_workingView;
}

void GVGridViewCell::_removeWorkingView()
{
    if (m_workingView)
        m_workingView->removeFromSuperview();
    m_workingView = nullptr;
}

const std::shared_ptr<pf::Button>& GVGridViewCell::closeBox()
{
    if (!m_closeBox) {
        m_closeBox = pf::Button::buttonWithType(pf::ButtonType::Custom);
        m_closeBox->setImage(pf::Image::named("closebox.png"), 0);
        m_closeBox->sizeToFit();
        m_closeBox->setAlpha(0);
        m_closeBox->addTarget(
            shared_from_this(), "deleteConfirmationControlWasClicked:", pf::ControlEventTouchUpInside);
        contentView()->addSubview(m_closeBox);
    }
    return m_closeBox;
}

const std::shared_ptr<pf::ImageView>& GVGridViewCell::badgeView()
{
    if (!m_badgeView) {
        auto image = pf::Image::named("TVBadge.png");
        m_badgeView = std::make_shared<pf::ImageView>(image ? image->stretchable(15, 0) : nullptr);
        m_badgeView->setFrame(pf::Rect(0, 0, 31, 31));
        m_badgeView->setContentMode(
            m_imageGravity == 1 ? pf::ViewContentMode::Center : pf::ViewContentMode::ScaleAspectFit);
        m_badgeView->setClipsToBounds(false);
        contentView()->addSubview(m_badgeView);
    }
    return m_badgeView;
}

const std::shared_ptr<pf::Label>& GVGridViewCell::badgeLabel()
{
    if (!m_badgeLabel) {
        auto& badge = badgeView();
        m_badgeLabel = pf::Label::create(badge->bounds());
        m_badgeLabel->setTextAlignment(pf::Label::Alignment::Center);
        m_badgeLabel->setFont(pf::Font::boldSystemFont(17));
        m_badgeLabel->setTextColor(pf::Color::white());
        m_badgeLabel->setBackgroundColor(pf::Color::clear());
        badge->addSubview(m_badgeLabel);
    }
    return m_badgeLabel;
}

const std::shared_ptr<pf::View>& GVGridViewCell::selectedWhitewashView()
{
    if (!m_selectedWhitewashView) {
        m_selectedWhitewashView = pf::View::create();
        m_selectedWhitewashView->setOpaque(false);
        m_selectedWhitewashView->setBackgroundColor(pf::Color::white().withAlpha(0.5));
    }
    return m_selectedWhitewashView;
}

const std::shared_ptr<pf::ImageView>& GVGridViewCell::selectedBadgeView()
{
    if (!m_selectedBadgeView) {
        m_selectedBadgeView = std::make_shared<pf::ImageView>(pf::Image::named("blue_circle_checkmark.png"));
        m_selectedBadgeView->setFrame(pf::Rect(0, 0, 29, 29));
        contentView()->addSubview(m_selectedBadgeView);
    }
    return m_selectedBadgeView;
}

void GVGridViewCell::_removeHighlightView()
{
    if (m_highlightView)
        m_highlightView->removeFromSuperview();
    m_highlightView = nullptr;
}

void GVGridViewCell::_removeCloseBox()
{
    if (m_closeBox)
        m_closeBox->removeFromSuperview();
    m_closeBox = nullptr;
}

void GVGridViewCell::_removeSelectedBadgeView()
{
    if (m_selectedBadgeView)
        m_selectedBadgeView->removeFromSuperview();
    m_selectedBadgeView = nullptr;
    if (m_selectedWhitewashView)
        m_selectedWhitewashView->removeFromSuperview();
    m_selectedWhitewashView = nullptr;
}

void GVGridViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    if (highlighted) {
        if (m_showSelectionView)
            highlightView();
    } else {
        _removeHighlightView();
    }
    setNeedsLayout();
}

void GVGridViewCell::setWorking(bool working)
{
    m_working = working;
    if (working) {
        workingView()->startAnimating();
    } else if (m_workingView) {
        m_workingView->stopAnimating();
        _removeWorkingView();
    }
    setNeedsLayout();
}

void GVGridViewCell::setImageGravity(int32_t gravity)
{
    m_imageGravity = gravity;
    if (m_imageView)
        m_imageView->setContentMode(gravity == 1 ? pf::ViewContentMode::Center : pf::ViewContentMode::ScaleAspectFit);
    setNeedsLayout();
}

void GVGridViewCell::setBadgeText(const pf::String& text)
{
    badgeLabel()->setText(text);
    if (!text.isEmpty())
        badgeView();
    setNeedsLayout();
    bool hidden = text.isNull();
    if (m_badgeView)
        m_badgeView->setHidden(hidden);
    m_badgeLabel->setHidden(hidden);
}

void GVGridViewCell::setBadgeLabelNumber(std::optional<int64_t> number)
{
    pf::String text;
    if (number && *number != 0) {
        pf::String format = pf::Bundle::mainBundle()->localizedString("UnwatchedNumber", "", "");
        text = pf::format(format, pf::String::number(static_cast<long long>(*number)));
    }
    setBadgeText(text);
}

void GVGridViewCell::setNewBadge(bool isNew)
{
    setBadgeText(isNew ? pf::Bundle::mainBundle()->localizedString("NewItemsLabelNoNumber", "", "") : pf::String());
}

void GVGridViewCell::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (m_highlighted && !selected)
        setHighlighted(false);
    if (!selected)
        _removeSelectedBadgeView();
    setNeedsLayout();
}

void GVGridViewCell::setCanDelete(bool canDelete)
{
    if (canDelete == m_canDelete)
        return;
    m_canDelete = canDelete;
    if (m_editing)
        setShowCloseBox(canDelete);
}

void GVGridViewCell::setEditingAnimated(bool editing, bool)
{
    if (editing == m_editing || (editing && m_grabbed))
        return;
    m_editing = editing;
    setShowCloseBox(m_canDelete && (editing || m_grabbed));
    if (editing)
        setHighlighted(false);
    setJiggling(editing && m_jiggleWhenEditing);
    setNeedsLayout();
}

void GVGridViewCell::setJiggleWhenEditing(bool jiggle)
{
    if (jiggle == m_jiggleWhenEditing)
        return;
    m_jiggleWhenEditing = jiggle;
    setJiggling(jiggle && m_editing);
}

void GVGridViewCell::setJiggling(bool)
{
    // The jiggle needs animation phases, which the toolkit does not offer yet.
}

void GVGridViewCell::setShowCloseBox(bool show)
{
    auto box = show ? closeBox() : m_closeBox;
    if (!box)
        return;
    pf::View::beginAnimations("fadeInCloseBox");
    pf::View::setAnimationDuration(0.2);
    box->setAlpha(show ? 1 : 0);
    pf::View::commitAnimations();
}

void GVGridViewCell::setEnlargedSelectedState(bool open)
{
    m_openSelected = open;
    placeImageView(bounds());
    if (m_textLabel && !m_textLabel->text().isEmpty())
        m_textLabel->setFrame(titleRectForBounds(bounds()));
    if (m_badgeView) {
        layoutBadgeViewForImageFrame(imageView()->frame());
        contentView()->bringSubviewToFront(m_badgeView.get());
    }
}

void GVGridViewCell::setGrabbed(bool grabbed)
{
    if (grabbed == m_grabbed)
        return;
    m_grabbed = grabbed;
    pf::AffineTransform current = transform();
    if (m_highlightView)
        m_highlightView->setAlpha(grabbed ? 0 : 1);
    setAlpha(1);
    setTransform(withScale(current, grabbed ? 1.25 : 1.0));
}

void GVGridViewCell::prepareForReuse()
{
    m_showSelectionView = false;
    imageView()->setImage(nullptr);
    textLabel()->setText(pf::String());
    setHighlighted(false);
    setWorking(false);
    setEditing(false);
    setHidden(false);
    setTransform(pf::AffineTransform::identity());
    setBadgeLabelNumber(std::nullopt);
    setSelected(false);
    setEnlargedSelectedState(false);
    _removeSelectedBadgeView();
    _removeHighlightView();
    _removeCloseBox();
}

pf::EdgeInsets GVGridViewCell::snapshotEdgeInsets()
{
    pf::Rect b = bounds();
    pf::Rect all = b;
    for (const auto& subview : subviews())
        all = all.unionWith(subview->frame());
    if (all == b)
        return {};
    return { all.minY() - b.minY(), all.minX() - b.minX(), b.maxY() - all.maxY(), b.maxX() - all.maxX() };
}

pf::Size GVGridViewCell::scaledImageSizeForBounds(const pf::Rect& bounds)
{
    pf::Size size = bounds.size;
    auto image = m_imageView ? m_imageView->image() : nullptr;
    if (!image)
        return size;
    pf::Size imageSize = image->size();
    // A side of zero length has no aspect: the bounds' size stands.
    if (imageSize.width <= 0 || imageSize.height <= 0 || size.width <= 0 || size.height <= 0)
        return size;
    float a = static_cast<float>(imageSize.width / imageSize.height);
    float b = static_cast<float>(size.width / size.height);
    if (a > b)
        size.height = std::round(static_cast<float>(size.height) * (b / a));
    else if (a < b)
        size.width = std::round(static_cast<float>(size.width) * (a / b));
    return size;
}

pf::Rect GVGridViewCell::imageRectForBounds(const pf::Rect& bounds)
{
    pf::Size s = scaledImageSizeForBounds(bounds);
    double x = std::ceil((bounds.size.width - s.width) * 0.5);
    switch (m_imageGravity) {
    case 1:
        return pf::Rect(x, std::ceil((bounds.size.height - s.height) * 0.5), s.width, s.height);
    case 2:
        return pf::Rect(x, 0, s.width, s.height);
    case 3:
        return pf::Rect(bounds.size.width - s.width, 0, s.width, s.height);
    case 4: {
        double titleHeight = textLabel()->frame().size.height;
        pf::Rect above(0, 0, bounds.size.width, bounds.size.height - titleHeight - 5);
        pf::Size t = scaledImageSizeForBounds(above);
        return pf::Rect(0, bounds.size.height - titleHeight - t.height - 5, t.width, t.height);
    }
    default:
        // Gravities outside 0 to 4 place the image as 0 does.
        return pf::Rect(x, bounds.size.height - s.height, s.width, s.height);
    }
}

pf::Rect GVGridViewCell::titleRectForBounds(const pf::Rect& bounds)
{
    pf::Rect content = contentRectForBounds(bounds);
    return pf::Rect(0, content.maxY() + 5, bounds.size.width, std::ceil(textLabel()->font().lineHeight()));
}

void GVGridViewCell::layoutBadgeViewForImageFrame(const pf::Rect& image)
{
    auto& badge = badgeView();
    pf::Size size = badge->frame().size;
    badge->setFrame(pf::Rect(
        image.maxX() - near(size.width) + 10, image.minY() - near(size.height * 0.5) + 4, size.width, size.height));
}

void GVGridViewCell::layoutBadgeLabelForBadgeViewBounds(const pf::Rect& badgeBounds)
{
    pf::Rect frame = badgeBounds;
    if (pf::Device::current().mainScreen().scale <= 1)
        frame.origin.y -= 1;
    badgeLabel()->setFrame(frame);
}

void GVGridViewCell::layoutSelectedWhitewashView()
{
    selectedWhitewashView()->setFrame(imageView()->frame());
}

void GVGridViewCell::layoutSelectedBadgeViewWithContentFrame(const pf::Rect& content)
{
    auto& check = selectedBadgeView();
    pf::Size size = check->frame().size;
    check->setFrame(pf::Rect(content.origin.x + content.size.width - size.width - 6,
        content.origin.y + content.size.height - size.height - 6, size.width, size.height));
}

void GVGridViewCell::placeImageView(const pf::Rect& b)
{
    pf::Rect image = imageRectForBounds(b);
    if (m_openSelected) {
        image = image.insetBy(kOpenSelectionScale, kOpenSelectionScale);
        image.origin.y += kOpenSelectionYOffset;
    }
    imageView()->setFrame(image);
}

void GVGridViewCell::layoutSubviews()
{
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
            contentView()->addSubview(m_selectedWhitewashView);
        }
        layoutSelectedBadgeViewWithContentFrame(content);
        contentView()->bringSubviewToFront(m_selectedBadgeView.get());
    }
    if (m_working) {
        auto& spinner = workingView();
        pf::Size size = spinner->frame().size;
        spinner->setFrame(pf::Rect(image.maxX() - near(image.size.width * 0.5) - near(size.width * 0.5),
            image.maxY() - near(image.size.height * 0.5) - near(size.height * 0.5), size.width, size.height));
        spinner->startAnimating();
        contentView()->bringSubviewToFront(spinner.get());
    } else if (m_workingView) {
        m_workingView->stopAnimating();
    }
}

void GVGridViewCell::setFrame(const pf::Rect& frame)
{
    if (m_grabbed) {
        pf::View::setFrame(frame);
        return;
    }
    pf::AffineTransform remembered = transform();
    setTransform(pf::AffineTransform::identity());
    pf::View::setFrame(frame);
    m_unjitterPoint = layer().position();
    setTransform(remembered);
}

std::shared_ptr<GVGridView> GVGridViewCell::_gridView() const
{
    return std::dynamic_pointer_cast<GVGridView>(superview());
}

void GVGridViewCell::deleteConfirmationControlWasClicked(const pf::ObjectRef&)
{
    if (auto grid = _gridView())
        grid->animateDeletionOfCell(std::static_pointer_cast<GVGridViewCell>(shared_from_this()));
}

bool GVGridViewCell::pointInside(pf::Point point)
{
    if (m_closeBox && m_closeBox->pointInside(convertPointToView(point, m_closeBox.get())))
        return true;
    return pf::View::pointInside(point);
}

std::shared_ptr<pf::View> GVGridViewCell::hitTest(pf::Point point)
{
    if (m_closeBox) {
        if (auto hit = m_closeBox->hitTest(convertPointToView(point, m_closeBox.get())))
            return hit;
    }
    return pf::View::hitTest(point);
}

bool GVGridViewCell::isAccessibilityElement() const
{
    auto* self = const_cast<GVGridViewCell*>(this);
    return pf::dispatchMethod(*self, elementSelector, {}, [] { return pf::Value(true); }).boolValue();
}

uint64_t GVGridViewCell::accessibilityTraits() const
{
    auto* self = const_cast<GVGridViewCell*>(this);
    return pf::dispatchMethod(*self, traitsSelector, {}, [&] {
        return pf::Value(static_cast<unsigned long long>(View::accessibilityTraits()));
    }).uint64Value();
}

bool GVGridViewCell::accessibilityScrollToVisible()
{
    return pf::dispatchMethod(*this, scrollSelector, {}, [] { return pf::Value(false); }).boolValue();
}

pf::String GVGridViewCell::description() const
{
    return pf::format("%@ Title:%@", className(), m_title);
}
