/*
 * Drawing decides whether the text is too wide, and starting a scroll acts on that answer, so a
 * label has to be drawn before it can scroll. The start renders the text twice into a picture,
 * lays it over the label, animates its visible part and empties the label's own layer. It then
 * moves running siblings to the same begin time. A new text or size drops the picture and the
 * answer together, and the redraw it asks for measures again.
 */
#include "framework/Views/GVMarqueeLabel.h"

#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/dispatch/Clock.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double gap = 40; // points between the two copies of the text
constexpr double speed = 30; // points per second
constexpr double startPause = 1.5; // seconds before the text moves
// The line the system's log names for the refused line count.
constexpr int32_t lineCountLogLine = 65;

constexpr float largestFloat = std::numeric_limits<float>::max();

// Rounds to single precision and widens again; the two inner key times of the scroll go through
// it.
double single(double value)
{
    return static_cast<float>(value);
}

} // namespace

GVMarqueeLabel::GVMarqueeLabel(const pf::Rect& frame)
    : pf::Label(frame)
{
    setLineBreakMode(LineBreak::Clip);
    if (!isRel0700OrLater())
        setOpaque(false);
}

std::shared_ptr<GVMarqueeLabel> GVMarqueeLabel::create(const pf::Rect& frame)
{
    return std::make_shared<GVMarqueeLabel>(frame);
}

void GVMarqueeLabel::setNumberOfLines(int64_t lines)
{
    if (lines != 1)
        GVLogger::sharedLogger()->logFile(__FILE__, lineCountLogLine, "Can only have 1 line for marquee");
}

void GVMarqueeLabel::setText(const pf::String& text)
{
    // A null text and an empty one count as different here, so going from one to the other still
    // resets the label.
    if (text == this->text() && text.isNull() == this->text().isNull())
        return;
    m_needsAnimation = false;
    // The picture shows the old text: it goes with it.
    stopMarqueeWithRedisplay(true);
    pf::Label::setText(text);
}

void GVMarqueeLabel::setBounds(const pf::Rect& bounds)
{
    pf::Rect old = this->bounds();
    if (bounds == old)
        return;
    // A change of origin alone keeps a running scroll but still clears the flag; the redraw
    // requested below sets it again.
    m_needsAnimation = false;
    if (bounds.size != old.size)
        stopMarqueeWithRedisplay(true);
    pf::Label::setBounds(bounds);
    setNeedsDisplay();
}

void GVMarqueeLabel::setFrame(const pf::Rect& frame)
{
    pf::Rect old = this->frame();
    if (frame == old)
        return;
    m_needsAnimation = false;
    if (frame.size != old.size)
        stopMarqueeWithRedisplay(true);
    pf::Label::setFrame(frame);
    setNeedsDisplay();
}

pf::Size GVMarqueeLabel::textSizeForWidth(float width)
{
    // The largest float stands for no limit, here for the height and in unboundedTextWidth for the
    // width too.
    return textRectForBounds(pf::Rect(0, 0, width, largestFloat), 1).size;
}

double GVMarqueeLabel::unboundedTextWidth()
{
    return textSizeForWidth(largestFloat).width;
}

void GVMarqueeLabel::drawTextInRect(const pf::Rect& rect)
{
    double textWidth = unboundedTextWidth();
    double available = rect.size.width - m_edgeInsets.left - m_edgeInsets.right;
    // With a 200 wide rect and insets of 10 on both sides, 180 is available: a 300 wide text sets
    // the flag and is laid out 300 wide, while a 150 wide one gets the 180.
    m_needsAnimation = textWidth > available;
    double width = textWidth > available && m_needsAnimation ? textWidth : available;
    pf::Label::drawTextInRect(pf::Rect(rect.origin.x + m_edgeInsets.left, rect.origin.y, width, rect.size.height));
}

std::vector<std::shared_ptr<GVMarqueeLabel>> GVMarqueeLabel::siblingMarqueeLabels()
{
    std::vector<std::shared_ptr<GVMarqueeLabel>> siblings;
    auto superview = this->superview();
    if (!superview) {
        // Alone, a label is its own only sibling; without it the widest width would be 0 and its key times would
        // run past the end of the scroll.
        if (m_needsAnimation)
            siblings.push_back(std::static_pointer_cast<GVMarqueeLabel>(shared_from_this()));
        return siblings;
    }
    for (const auto& view : superview->subviews()) {
        auto label = std::dynamic_pointer_cast<GVMarqueeLabel>(view);
        // The test is the need to scroll, not a running scroll, so a wide label at rest also
        // counts towards the common duration.
        if (label && label->needsAnimation())
            siblings.push_back(std::move(label));
    }
    return siblings;
}

double GVMarqueeLabel::maximumMarqueeTextWidth()
{
    double widest = 0;
    for (const auto& sibling : siblingMarqueeLabels())
        widest = std::max(widest, sibling->unboundedTextWidth());
    return widest;
}

void GVMarqueeLabel::startMarqueeIfNecessary()
{
    if (m_needsAnimation && !isRunning())
        startMarquee();
}

// Go through startMarqueeIfNecessary, which makes sure that the flag is set and no picture exists
// yet. The flag puts this label among its own siblings, which keeps the padding below from going
// negative.
void GVMarqueeLabel::startMarquee()
{
    pf::Rect bounds = this->bounds();
    double textWidth = unboundedTextWidth();
    // Room for one full view after the scroll distance: bounds 200 wide and a text of 300 give
    // 540. At the end the view covers 340 to 540, where the second copy sits just as the first did
    // at the start, so the stop looks like the beginning.
    double pictureWidth = bounds.size.width + textWidth + gap;

    // The text as the label draws it, centred in the height, twice.
    double textHeight = textRectForBounds(pf::Rect(0, 0, textWidth, bounds.size.height), 1).size.height;
    double textTop = (bounds.size.height - textHeight) / 2;
    // Without a bitmap nothing has changed yet, so the label keeps its own drawing and isRunning
    // stays false.
    if (!pf::ImageContext::begin({ pictureWidth, bounds.size.height }, false, pf::Screen::mainScreen()->scale()))
        return;
    if (auto* context = pf::ImageContext::current()) {
        if (auto background = backgroundColor()) {
            context->setFillColor(*background);
            context->fillRect(pf::Rect(0, 0, pictureWidth, bounds.size.height));
        }
    }
    pf::Label::drawTextInRect(pf::Rect(m_edgeInsets.left, textTop, textWidth, textHeight));
    pf::Label::drawTextInRect(pf::Rect(textWidth + m_edgeInsets.left + gap, textTop, textWidth, textHeight));
    auto picture = pf::ImageContext::image();
    pf::ImageContext::end();

    m_marquee = std::make_shared<pf::ImageView>(picture);
    m_marquee->setFrame(bounds);
    // The contents rectangle is in fractions of the picture: 200 of 540 points show, about 0.37 of
    // the width.
    m_marquee->layer().setContentsRect(pf::Rect(0, 0, bounds.size.width / pictureWidth, 1));
    addSubview(m_marquee);

    double scroll = (textWidth + gap) / speed;
    double delay = m_noDelay ? 0 : startPause;
    // The padding is the extra time the widest sibling needs. A text of 300 scrolls 340 points in
    // 11.33 s; beside one of 450, needing 16.33 s, it waits 5 s at its end, and with the pause
    // both last 17.83 s.
    double pad = (maximumMarqueeTextWidth() + gap) / speed - scroll;
    double duration = delay + scroll + pad;
    double end = (textWidth + gap) / pictureWidth;
    double beginTime = pf::Clock::media();

    auto animation = pf::KeyframeAnimation::create("contentsRect.origin.x");
    animation->setBeginTime(beginTime);
    animation->setDuration(duration);
    animation->setRepeatCount(0);
    animation->setFillMode(pf::FillMode::Both);
    // The picture holds its end position until the scroll is stopped.
    animation->setRemovedOnCompletion(false);
    animation->setValues({ 0.0, 0.0, end, end });
    // Four times for rest, start of movement, end of movement and end of padding; in the example
    // above 0, 0.084, 0.72 and 1.
    animation->setKeyTimes({ 0, single(delay / duration), single(1 - pad / duration), 1 });
    m_marquee->layer().addAnimation(animation, animationKey);

    // The label's own text would otherwise show behind the picture. It comes back with the next
    // drawing, which is why a stop normally asks for one.
    layer().setContents(nullptr);
    coordinateBeginTimeForMarqueeAnimations(beginTime);
}

void GVMarqueeLabel::coordinateBeginTimeForMarqueeAnimations(double beginTime)
{
    for (const auto& sibling : siblingMarqueeLabels()) {
        if (sibling.get() == this || !sibling->marquee())
            continue;
        auto& siblingLayer = sibling->marquee()->layer();
        auto running = siblingLayer.animationForKey(animationKey);
        if (!running)
            continue;
        // The copy differs in its begin time alone, so the sibling starts over but keeps the
        // duration worked out when it was started.
        auto copy = running->copy();
        copy->setBeginTime(beginTime);
        siblingLayer.addAnimation(copy, animationKey);
    }
}

void GVMarqueeLabel::stopMarqueeWithRedisplay(bool redisplay)
{
    if (m_marquee) {
        m_marquee->removeFromSuperview();
        m_marquee->layer().removeAllAnimations();
        m_marquee = nullptr;
    }
    if (redisplay)
        setNeedsDisplay();
}

void GVMarqueeLabel::setRunning(bool running)
{
    // Stopping leaves m_needsAnimation as it was, so a running label can start over at once
    // without being drawn in between.
    if (isRunning())
        stopMarqueeWithRedisplay(true);
    if (running)
        startMarqueeIfNecessary();
}

void GVMarqueeLabel::runOnceWithoutDelay()
{
    // Set first, because startMarquee reads it. The first two key times are then both 0 and the
    // text moves at once.
    m_noDelay = true;
    runOnce();
}
