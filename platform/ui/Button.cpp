/*
 * Keeps the looks in maps by state and resolves them against the current state on each read, so a
 * change of state copies nothing and only has to mark things stale. Changes to the looks and to
 * the state end in stateChanged, which does that marking and refreshes the label if there is one.
 * Layout then places the label, while drawRect paints the background, the image and the glow. Both
 * start from contentRectForBounds, so an override of it moves title and image alike.
 */
#include "platform/ui/Button.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextDrawing.h"

#include <cairo.h>
#include <cmath>

namespace pf {

namespace {

    // The state is matched as one whole number, with no search by single flags: an entry for one
    // flag does not serve a combination of flags, which falls back to normal.
    template <typename Map> std::optional<typename Map::mapped_type> lookUp(const Map& values, uint64_t state)
    {
        auto exact = values.find(state);
        if (exact != values.end())
            return exact->second;
        auto normal = values.find(ControlStateNormal);
        if (normal != values.end())
            return normal->second;
        return std::nullopt;
    }

    template <typename Map, typename Value> void store(Map& values, uint64_t state, Value&& value, bool isNull)
    {
        // A null has to be erased, not stored: lookUp stops at the first entry it finds, so a
        // stored null would hide the normal value.
        if (isNull)
            values.erase(state);
        else
            values[state] = std::forward<Value>(value);
    }

    // Where a part of `size` goes when parts of widths `before` and `after` share a row centred in the rect.
    Rect placeInRow(const Rect& rect, Size size, double before, double after)
    {
        // In a rect 100 wide from x 0, an image of 20 and a title of 40 leave 40 over, 20 on each
        // side. The image (before 0, after 40) lands at 20 and the title (before 20, after 0) at
        // 40. Parts wider than the rect overhang it equally on both sides.
        double x = rect.minX() + (rect.width() - (before + size.width + after)) / 2 + before;
        return Rect(x, rect.minY() + (rect.height() - size.height) / 2, size.width, size.height);
    }

} // namespace

std::shared_ptr<Button> Button::buttonWithType(ButtonType type)
{
    return std::make_shared<Button>(type);
}

Button::Button(ButtonType type)
    : m_type(type)
    , m_titleFont(Font::systemFont(15))
{
    setOpaque(false);
}

void Button::stateChanged()
{
    // The current title and image, which the size rests on, follow the state.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
    setNeedsLayout();
    // An existing label follows at once, without waiting for layout; none is made here.
    if (m_titleLabel)
        updateTitleLabel();
}

void Button::setTitle(const String& title, uint64_t state)
{
    store(m_titles, state, title, title.isNull());
    stateChanged();
}

String Button::titleForState(uint64_t state) const
{
    return lookUp(m_titles, state).value_or(String());
}

void Button::setImage(std::shared_ptr<Image> image, uint64_t state)
{
    bool isNull = !image;
    store(m_images, state, std::move(image), isNull);
    stateChanged();
}

std::shared_ptr<Image> Button::imageForState(uint64_t state) const
{
    return lookUp(m_images, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, uint64_t state)
{
    bool isNull = !image;
    store(m_backgroundImages, state, std::move(image), isNull);
    stateChanged();
}

std::shared_ptr<Image> Button::backgroundImageForState(uint64_t state) const
{
    return lookUp(m_backgroundImages, state).value_or(nullptr);
}

void Button::setTitleColor(std::optional<Color> color, uint64_t state)
{
    bool isNull = !color;
    // The white only fills the argument: with no colour, store erases the entry and does not read
    // it.
    store(m_titleColors, state, color.value_or(Color::white()), isNull);
    stateChanged();
}

std::optional<Color> Button::titleColorForState(uint64_t state) const
{
    return lookUp(m_titleColors, state);
}

void Button::setTitleShadowColor(std::optional<Color> color, uint64_t state)
{
    bool isNull = !color;
    store(m_titleShadowColors, state, color.value_or(Color::black()), isNull);
    stateChanged();
}

std::optional<Color> Button::titleShadowColorForState(uint64_t state) const
{
    return lookUp(m_titleShadowColors, state);
}

Color Button::currentTitleColor() const
{
    // The fallback is applied here and not in titleColorForState, whose callers can still tell
    // that no colour was set.
    return titleColorForState(state()).value_or(Color::white());
}

const std::shared_ptr<Label>& Button::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = Label::create();
        m_titleLabel->setFont(m_titleFont);
        m_titleLabel->setTextAlignment(Label::Alignment::Center);
        addSubview(m_titleLabel);
        // Comes after the member is assigned, since updateTitleLabel works on the member and needs
        // it non-null.
        updateTitleLabel();
    }
    return m_titleLabel;
}

const Font& Button::titleFont()
{
    // The label's font wins once there is a label, so a font set directly on it also counts when
    // the title is measured.
    return m_titleLabel ? m_titleLabel->font() : m_titleFont;
}

void Button::setTitleFont(const Font& font)
{
    // Kept even when a label exists; a label made later starts with this font.
    m_titleFont = font;
    if (m_titleLabel)
        m_titleLabel->setFont(font);
    stateChanged();
}

void Button::updateTitleLabel()
{
    // Overwrites the text, text colour, shadow colour and hidden flag, so values set directly on
    // the label last only until the next refresh. Its font and shadow offset are left alone. The
    // label must exist.
    uint64_t current = state();
    m_titleLabel->setText(titleForState(current));
    m_titleLabel->setTextColor(currentTitleColor());
    m_titleLabel->setShadowColor(titleShadowColorForState(current));
    m_titleLabel->setHidden(m_titleLabel->text().isEmpty());
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    m_contentEdgeInsets = insets;
    stateChanged();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    m_titleEdgeInsets = insets;
    stateChanged();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    m_imageEdgeInsets = insets;
    stateChanged();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    m_adjustsImageWhenHighlighted = adjusts;
    // Affects only how the image is painted, so size and layout stay valid.
    setNeedsDisplay();
}

void Button::setShowsTouchWhenHighlighted(bool shows)
{
    m_showsTouchWhenHighlighted = shows;
    setNeedsDisplay();
}

void Button::setReversesTitleShadowWhenHighlighted(bool reverses)
{
    m_reversesTitleShadowWhenHighlighted = reverses;
}

void Button::setEnabled(bool enabled)
{
    // Compared before the base call, after which the old value is gone. The base setter runs even
    // when nothing changes.
    bool changes = enabled != isEnabled();
    Control::setEnabled(enabled);
    if (changes)
        stateChanged();
}

void Button::setSelected(bool selected)
{
    bool changes = selected != isSelected();
    Control::setSelected(selected);
    if (changes)
        stateChanged();
}

void Button::setHighlighted(bool highlighted)
{
    // Without this early return, a repeated call with the same value would flip the shadow offset
    // a second time and undo the first flip.
    if (highlighted == isHighlighted()) {
        Control::setHighlighted(highlighted);
        return;
    }
    // Before the change is announced, so that an observer of "highlighted" has the last word on the offset.
    if (m_reversesTitleShadowWhenHighlighted && m_titleLabel) {
        // An offset of (0, -1) becomes (0, 1) on highlighting, and the same negation brings it
        // back on release.
        Size offset = m_titleLabel->shadowOffset();
        m_titleLabel->setShadowOffset({ -offset.width, -offset.height });
    }
    Control::setHighlighted(highlighted);
    // Has to follow the base call, because the label is refreshed from state(), which must already
    // be the new one.
    stateChanged();
}

Rect Button::backgroundRectForBounds(const Rect& bounds)
{
    return bounds;
}

Rect Button::contentRectForBounds(const Rect& bounds)
{
    return insetRect(bounds, m_contentEdgeInsets);
}

Size Button::titleSize()
{
    String title = currentTitle();
    return title.isEmpty() ? Size {} : TextDrawing::sizeWithFont(title, titleFont());
}

Rect Button::titleRectForContentRect(const Rect& contentRect)
{
    Size title = titleSize();
    if (title.width <= 0)
        return Rect();
    auto image = currentImage();
    double imageWidth = image ? image->size().width : 0;
    // With content 100 wide and an image of 30, a title of 90 is cut to 70 and starts at 30. The
    // inner maximum keeps the width from going negative when the image alone is wider than the
    // content.
    title.width = std::fmin(title.width, std::fmax(0.0, contentRect.width() - imageWidth));
    title.height = std::fmin(title.height, std::fmax(0.0, contentRect.height()));
    return insetRect(placeInRow(contentRect, title, imageWidth, 0), m_titleEdgeInsets);
}

Rect Button::imageRectForContentRect(const Rect& contentRect)
{
    auto image = currentImage();
    if (!image)
        return Rect();
    Size title = titleSize();
    return insetRect(placeInRow(contentRect, image->size(), 0, title.width), m_imageEdgeInsets);
}

Size Button::sizeThatFits(Size)
{
    auto image = currentImage();
    Size imageSize = image ? image->size() : Size {};
    Size text = titleSize();
    // Only the parts are rounded up, not the insets: widths 20.4 and 30.3 make 51, and insets of 8
    // on both sides make 67. The title and image insets are not counted, so they shift or shrink
    // their parts without growing the button.
    return { std::ceil(imageSize.width + text.width) + m_contentEdgeInsets.left + m_contentEdgeInsets.right,
        std::ceil(std::fmax(imageSize.height, text.height)) + m_contentEdgeInsets.top + m_contentEdgeInsets.bottom };
}

void Button::layoutSubviews()
{
    // A button that has had no title gets no label. Once a label exists, layout carries on even
    // with an empty title, so that the label is hidden.
    if (currentTitle().isEmpty() && !m_titleLabel)
        return;
    auto& label = titleLabel();
    updateTitleLabel();
    label->setFrame(titleRectForContentRect(contentRectForBounds(bounds())));
}

void Button::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    Rect area = bounds();
    if (auto background = currentBackgroundImage())
        background->drawInRect(backgroundRectForBounds(area));
    Rect content = contentRectForBounds(area);
    if (auto image = currentImage()) {
        Rect imageRect = imageRectForContentRect(content);
        // Looks for an entry under exactly the current state, not through lookUp, whose fallback
        // to the normal image would hide that the state has none of its own.
        bool darken = isHighlighted() && m_adjustsImageWhenHighlighted && !m_images.count(state());
        if (darken) {
            cairo_t* cr = context->cairo();
            // The image goes into a group of its own so that the black, painted atop, covers only
            // the image's pixels. Painted straight onto the context it would also darken whatever
            // is already drawn behind. Black at 0.33 leaves 67% of each colour: 0.6 becomes about
            // 0.4.
            cairo_push_group(cr);
            image->drawInRect(imageRect);
            cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.33);
            cairo_paint(cr);
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_paint(cr);
        } else {
            image->drawInRect(imageRect);
        }
    }
    if (isHighlighted() && m_showsTouchWhenHighlighted) {
        cairo_t* cr = context->cairo();
        double cx = content.midX(), cy = content.midY();
        // White fades from 0.9 opacity at the centre to none at 20 points, so about 0.45 at 10.
        // The radius is fixed, whatever the button's size.
        cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 20);
        cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.9);
        cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
        cairo_set_source(cr, glow);
        cairo_arc(cr, cx, cy, 20, 0, 2 * M_PI);
        cairo_fill(cr);
        // The context holds its own reference to the pattern set as its source; this releases the
        // one from creation.
        cairo_pattern_destroy(glow);
    }
}

} // namespace pf
