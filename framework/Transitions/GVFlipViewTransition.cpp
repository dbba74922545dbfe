/*
 * Turns a card from a start picture into an end controller's view and back, using explicit layer
 * animations. Opening runs in two halves joined by animation delegates: the first grows the card
 * and turns it edge-on, the middle swaps the picture, the second brings the card to its final
 * size, and then the live view goes on top. Closing replaces the live view with a fresh picture
 * and turns the card back. The frames, duration and end controller must be set before a flip
 * starts. Layers take their final values at once while the animations show the way there.
 */
#include "framework/Transitions/GVFlipViewTransition.h"

#include "platform/graphics/ImageContext.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Transaction.h"

#include <mutex>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// Opening goes 100 then 200, the second started by the first. Closing starts 300 and 400 together:
// 300 ends at the half, 400 with the whole turn.
constexpr int64_t openFirstHalf = 100, openSecondHalf = 200, closeFirstHalf = 300, closeTurn = 400;

} // namespace

// Ties the name flipClosed to the method, so that a touch target added by that name can reach it.
// The constructor calls this, and call_once makes later calls do nothing.
void registerFlipViewTransitionClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVFlipViewTransition>(
            "GVFlipViewTransition", "Control", [](pf::ClassBuilder<GVFlipViewTransition>& builder) {
                builder.method("flipClosed", "v@:", [](GVFlipViewTransition& flip, const pf::Arguments&) {
                    flip.flipClosed();
                    return pf::Value();
                });
            });
    });
}

namespace {

// Moves the flip to its next stage when a tagged animation stops, finished or not. It holds the control until then.
class FlipStageDelegate : public pf::AnimationDelegate {
public:
    FlipStageDelegate(int64_t tag, std::shared_ptr<GVFlipViewTransition> flip)
        : m_tag(tag)
        , m_flip(std::move(flip))
    {
    }
    void animationDidStop(pf::Animation&, bool) override
    {
        // Moving the pointer out breaks the ownership loop from flip to layer to animation to
        // delegate, and makes a second stop do nothing. The local copy keeps the flip alive until
        // the stage returns, even if it is removed from its superview meanwhile.
        auto flip = std::move(m_flip);
        if (!flip)
            return;
        switch (m_tag) {
        case openFirstHalf:
            flip->startOpenSecondHalf();
            break;
        case openSecondHalf:
            flip->endOpenTransition();
            break;
        case closeFirstHalf:
            flip->startCloseSecondHalf();
            break;
        case closeTurn:
            flip->endCloseTransition();
            break;
        default:
            break;
        }
    }

private:
    int64_t m_tag;
    std::shared_ptr<GVFlipViewTransition> m_flip;
};

pf::TimingFunction curve(pf::TimingFunction::Name name)
{
    return pf::TimingFunction::named(name);
}

std::shared_ptr<pf::BasicAnimation> basic(const char* keyPath, pf::AnimationValue from, pf::AnimationValue to,
    double duration, pf::TimingFunction::Name timing)
{
    auto animation = pf::BasicAnimation::create(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(duration);
    animation->setTimingFunction(curve(timing));
    return animation;
}

pf::Point centre(const pf::Rect& rect)
{
    return { rect.midX(), rect.midY() };
}

void showImage(pf::Layer& layer, const std::shared_ptr<pf::Image>& image)
{
    layer.setContents(image ? image->bitmap() : nullptr);
    layer.setContentsScale(image ? image->scale() : 1);
}

// The perspective the card turns in, and its mirror, which turned by π shows the face unmirrored.
pf::Transform3D perspective()
{
    pf::Transform3D transform;
    // A small negative m34 makes parts nearer the viewer look larger; -0.0005 puts the eye 1 /
    // 0.0005 = 2000 points away.
    transform.m34 = -0.0005;
    return transform;
}
pf::Transform3D mirrored()
{
    return perspective().scaled(-1, 1, 1);
}
pf::Transform3D turned(const pf::Transform3D& transform, double angle)
{
    return transform.rotated(angle, 0, 1, 0);
}

std::shared_ptr<pf::AnimationGroup> turn(double duration, pf::Transform3D firstFrom, pf::Transform3D firstTo,
    pf::Transform3D secondFrom, pf::Transform3D secondTo)
{
    double half = duration * 0.5;
    auto first = basic("sublayerTransform", firstFrom, firstTo, half, pf::TimingFunction::Name::Linear);
    // The helper sets a curve; clearing it leaves the easing to the group, so the turn speeds up
    // and slows down once rather than in each half.
    first->setTimingFunction(std::nullopt);
    auto second = basic("sublayerTransform", secondFrom, secondTo, half, pf::TimingFunction::Name::Linear);
    second->setTimingFunction(std::nullopt);
    second->setBeginTime(half);
    auto group = pf::AnimationGroup::create();
    group->setAnimations({ first, second });
    group->setDuration(duration);
    group->setTimingFunction(curve(pf::TimingFunction::Name::EaseInEaseOut));
    return group;
}

} // namespace

std::shared_ptr<GVFlipViewTransition> GVFlipViewTransition::create(const pf::Rect& frame)
{
    return std::make_shared<GVFlipViewTransition>(frame);
}

GVFlipViewTransition::GVFlipViewTransition(const pf::Rect& frame)
    : pf::Control(frame)
    , m_fromFrame(frame)
{
    registerFlipViewTransitionClass();
    setAccessibilityTraits(pf::AccessibilityTraitNotEnabled);
}

GVFlipViewTransition::~GVFlipViewTransition()
{
    m_delegate.reset();
}

std::shared_ptr<pf::AnimationDelegate> GVFlipViewTransition::stage(int64_t tag)
{
    return std::make_shared<FlipStageDelegate>(tag, self());
}

void GVFlipViewTransition::setToFrame(const pf::Rect& frame)
{
    m_toFrame = frame;
    if (m_rootView)
        m_rootView->setFrame(frame);
    if (m_endViewController)
        m_endViewController->view()->setFrame(frame);
}

void GVFlipViewTransition::setStartView(const std::shared_ptr<pf::View>& view)
{
    if (view == m_startView)
        return;
    m_startView = view;
    if (!view)
        return;
    view->setHidden(false);
    view->setAlpha(1);
    view->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    view->setFrame(bounds());
}

void GVFlipViewTransition::setEndView(const std::shared_ptr<pf::View>& view)
{
    if (view == m_endView)
        return;
    m_endView = view;
    if (!view)
        return;
    view->setHidden(true);
    view->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    view->setUserInteractionEnabled(true);
    view->setFrame(bounds());
}

void GVFlipViewTransition::setEndViewController(const std::shared_ptr<pf::ViewController>& controller)
{
    if (controller == m_endViewController)
        return;
    m_endViewController = controller;
    if (!controller)
        return;
    // The flip shows a picture of the controller's view, not the view itself, which joins the card
    // when the opening ends.
    auto face = std::make_shared<pf::ImageView>(imageFromViewController(*controller));
    face->setContentMode(pf::ViewContentMode::ScaleToFill);
    setEndView(face);
    controller->view()->setFrame(pf::Rect(0, 0, m_toFrame.size.width, m_toFrame.size.height));
}

// The start view serves the flip as a holder for its picture: a view of another class, or none,
// gives null.
std::shared_ptr<pf::Image> GVFlipViewTransition::startImage() const
{
    auto imageView = std::dynamic_pointer_cast<pf::ImageView>(m_startView);
    return imageView ? imageView->image() : nullptr;
}

std::shared_ptr<pf::Image> GVFlipViewTransition::endImage() const
{
    auto imageView = std::dynamic_pointer_cast<pf::ImageView>(m_endView);
    return imageView ? imageView->image() : nullptr;
}

// Draws the view's layer at scale 1, one pixel for each point, so a 300 by 400 view gives 300 by
// 400 pixels. The image must be read before the context is ended; null is returned when no context
// could be begun.
std::shared_ptr<pf::Image> GVFlipViewTransition::imageFromViewController(pf::ViewController& controller)
{
    auto view = controller.view();
    if (!pf::ImageContext::begin(view->bounds().size, false, 1))
        return nullptr;
    view->layer().renderInContext(*pf::ImageContext::current());
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

void GVFlipViewTransition::updateCenterPoint(pf::Point point)
{
    if (m_rootView)
        m_rootView->setCenter(point);
    updateShadowPath();
}

// The shadow belongs to the control's layer, not the card's, so it does not follow a moved card by
// itself and its path is set again from the card's frame.
void GVFlipViewTransition::updateShadowPath()
{
    if (m_noShadow || !m_rootView)
        return;
    layer().setShadowPath(pf::Path::rect(m_rootView->frame()));
    layer().setShadowOffset(pf::Size(0, 10));
    layer().setShadowRadius(20);
}

void GVFlipViewTransition::flipOpen()
{
    const pf::Rect from = m_fromFrame, to = m_toFrame;
    const double duration = m_transitionDuration, half = duration * 0.5;
    // The size at the turning point, halfway between both: from 100 by 60 to 300 by 400 gives 200
    // by 230.
    const pf::Rect middle(0, 0, (from.size.width + to.size.width) / 2, (from.size.height + to.size.height) / 2);
    // The control covers the whole container, so the card's frames are read in that space and a
    // touch beside the open card also reaches it.
    if (auto superview = this->superview())
        setFrame(superview->bounds());

    pf::Transaction::begin();
    // Without this, layer properties set below could also start implicit animations beside the
    // explicit ones.
    pf::Transaction::setDisableActions(true);
    setBackgroundColor(pf::Color::clear());
    if (m_backgroundViewColor) {
        auto color = *m_backgroundViewColor;
        auto weak = std::weak_ptr<GVFlipViewTransition>(self());
        pf::View::animate(duration, 0, pf::ViewAnimationOptionCurveEaseInOut, [weak, color] {
            if (auto flip = weak.lock())
                flip->setBackgroundColor(color);
        });
    }
    m_rootView = pf::View::create(from);
    m_rootView->setClipsToBounds(false);
    m_rootView->setOpaque(false);
    addSubview(m_rootView);
    auto& card = m_rootView->layer();

    auto face = pf::Layer::create();
    // The face takes the start frame for a moment only to read its position in the control's
    // space: a frame at 20, 40 of 100 by 60 gives 70, 70. It then fills the card.
    face->setFrame(from);
    showImage(*face, startImage());
    face->setContentsGravity(pf::ContentsGravity::ResizeAspect);
    pf::Point p0 = face->position(), p1 = centre(to);
    face->setFrame(card.bounds());
    card.addSublayer(face);

    card.addAnimation(basic("position", p0, p1, duration, pf::TimingFunction::Name::EaseInEaseOut), "position");
    card.setPosition(p1);
    if (!m_noShadow) {
        // The fade lasts twice the flip, so the shadow goes on darkening after the card has
        // opened.
        layer().addAnimation(
            basic("shadowOpacity", 0.0, double(0.75f), 2 * duration, pf::TimingFunction::Name::EaseInEaseOut),
            "shadowOpacity");
        layer().setShadowOpacity(double(0.75f));
        layer().setShadowOffset(pf::Size(0, 10));
        layer().setShadowRadius(20);
        layer().setShadowPath(pf::Path::rect(to));
        layer().addAnimation(basic("shadowPath", pf::Path::rect(from), pf::Path::rect(to), duration,
                                 pf::TimingFunction::Name::EaseInEaseOut),
            "shadowPath");
    }
    // Easing in here and out in the second half makes the two size changes read as one movement.
    // The end of this animation starts that second half.
    auto grow = basic(
        "bounds", pf::Rect(0, 0, from.size.width, from.size.height), middle, half, pf::TimingFunction::Name::EaseIn);
    grow->setDelegate(stage(openFirstHalf));
    card.addAnimation(grow, "bounds");
    card.setBounds(middle);

    face->addAnimation(
        basic("bounds", pf::Rect(0, 0, from.size.width, from.size.height),
            pf::Rect(0, 0, to.size.width, to.size.height), duration, pf::TimingFunction::Name::EaseInEaseOut),
        "bounds");
    face->setBounds(pf::Rect(0, 0, to.size.width, to.size.height));
    pf::Point faceCentre(to.size.width / 2, to.size.height / 2);
    face->addAnimation(
        basic("position", face->position(), faceCentre, duration, pf::TimingFunction::Name::EaseInEaseOut), "position");
    face->setPosition(faceCentre);

    // The turn goes from 0 to -90 degrees, where the card is edge-on, then jumps to +90 in the
    // mirrored transform and on to 180. There the mirror and the half turn cancel out, x times -1
    // times -1, so the end picture reads the right way round.
    card.addAnimation(turn(duration, turned(perspective(), 0), turned(perspective(), -pi / 2),
                          turned(mirrored(), pi / 2), turned(mirrored(), pi)),
        "flipTransition");
    pf::Transaction::commit();
}

void GVFlipViewTransition::startOpenSecondHalf()
{
    if (!m_rootView)
        return;
    auto& card = m_rootView->layer();
    const double half = m_transitionDuration * 0.5;
    pf::Transaction::begin();
    pf::Transaction::setDisableActions(true);
    // The card is edge-on now, so the change of picture is not seen. The face is the card's first
    // layer, and so far the only one.
    if (!card.sublayers().empty())
        showImage(*card.sublayers().front(), endImage());
    pf::Rect end(0, 0, m_toFrame.size.width, m_toFrame.size.height);
    auto grow = basic("bounds", card.bounds(), end, half, pf::TimingFunction::Name::EaseOut);
    grow->setDelegate(stage(openSecondHalf));
    card.addAnimation(grow, "bounds");
    card.setBounds(end);
    pf::Transaction::commit();
    if (auto delegate = this->delegate())
        delegate->flipViewOpenTransitionMidpoint(*this);
}

void GVFlipViewTransition::endOpenTransition()
{
    if (m_endViewController && m_rootView) {
        auto view = m_endViewController->view();
        // The card's bounds start at 0, 0, so the live view exactly covers the picture beneath it.
        view->setFrame(m_rootView->bounds());
        m_rootView->addSubview(view);
    }
    // Only an open card closes on a touch: a touch while it opens would mix the two flips on one key.
    addTarget(shared_from_this(), "flipClosed", pf::ControlEventTouchDown);
    if (auto delegate = this->delegate())
        delegate->flipViewOpenTransitionFinished(*this);
}

void GVFlipViewTransition::flipClosed()
{
    // Taken off first, so that a further touch while the card closes does not start the close
    // again.
    removeTarget(this, "flipClosed", pf::ControlEventTouchDown);
    if (!m_rootView)
        return;
    std::shared_ptr<pf::Image> image;
    if (m_endViewController) {
        m_endViewController->view()->removeFromSuperview();
        // The live view may have changed since the opening, so a new picture is taken to stand in
        // for it.
        image = imageFromViewController(*m_endViewController);
    }
    const pf::Rect from = m_fromFrame, to = m_toFrame;
    const double duration = m_transitionDuration, half = duration * 0.5;
    const pf::Rect middle(0, 0, (from.size.width + to.size.width) / 2, (from.size.height + to.size.height) / 2);
    auto& card = m_rootView->layer();
    auto face = card.sublayers().empty() ? nullptr : card.sublayers().front();
    if (m_backgroundViewColor) {
        auto weak = std::weak_ptr<GVFlipViewTransition>(self());
        pf::View::animate(duration, 0, pf::ViewAnimationOptionCurveEaseInOut, [weak] {
            if (auto flip = weak.lock())
                flip->setBackgroundColor(pf::Color::clear());
        });
    }
    pf::Transaction::begin();
    pf::Transaction::setDisableActions(true);
    if (face)
        showImage(*face, image);
    // Starts from the card's present position, since the card may have been moved after opening.
    card.addAnimation(
        basic("position", card.position(), centre(from), duration, pf::TimingFunction::Name::EaseInEaseOut),
        "position");
    card.setPosition(centre(from));
    if (!m_noShadow) {
        // Reusing the key replaces the opening fade, which may still be running because it lasts
        // twice the flip.
        layer().addAnimation(
            basic("shadowOpacity", layer().shadowOpacity(), 0.0, half, pf::TimingFunction::Name::EaseInEaseOut),
            "shadowOpacity");
        pf::AnimationValue currentPath;
        if (layer().shadowPath())
            currentPath = *layer().shadowPath();
        layer().addAnimation(
            basic("shadowPath", currentPath, pf::Path::rect(from), duration, pf::TimingFunction::Name::EaseInEaseOut),
            "shadowPathClose");
        layer().setShadowOpacity(0);
        layer().setShadowPath(pf::Path::rect(from));
    }
    auto shrink = basic(
        "bounds", pf::Rect(0, 0, to.size.width, to.size.height), middle, half, pf::TimingFunction::Name::EaseIn);
    shrink->setDelegate(stage(closeFirstHalf));
    card.addAnimation(shrink, "bounds");
    card.setBounds(middle);
    if (face) {
        pf::Rect small(0, 0, from.size.width, from.size.height);
        face->addAnimation(
            basic("bounds", face->bounds(), small, duration, pf::TimingFunction::Name::EaseInEaseOut), "bounds");
        face->setBounds(small);
        pf::Point faceCentre(from.size.width / 2, from.size.height / 2);
        face->addAnimation(
            basic("position", face->position(), faceCentre, duration, pf::TimingFunction::Name::EaseInEaseOut),
            "position");
        face->setPosition(faceCentre);
    }
    // The opening turn played backwards: 180 to 90 degrees mirrored, then -90 to 0. It spans the
    // whole duration, so its end, not that of the shrinking, finishes the close.
    auto back = turn(duration, turned(mirrored(), pi), turned(mirrored(), pi / 2), turned(perspective(), -pi / 2),
        turned(perspective(), 0));
    back->setDelegate(stage(closeTurn));
    card.addAnimation(back, "flipTransition");
    pf::Transaction::commit();
}

void GVFlipViewTransition::startCloseSecondHalf()
{
    if (!m_rootView)
        return;
    auto& card = m_rootView->layer();
    const double half = m_transitionDuration * 0.5;
    pf::Transaction::begin();
    pf::Transaction::setDisableActions(true);
    pf::Rect start(0, 0, m_fromFrame.size.width, m_fromFrame.size.height);
    // This half needs no stage delegate: the turn, running since the close began, reports the end.
    card.addAnimation(basic("bounds", card.bounds(), start, half, pf::TimingFunction::Name::EaseOut), "bounds");
    card.setBounds(start);
    if (!card.sublayers().empty())
        showImage(*card.sublayers().front(), startImage());
    pf::Transaction::commit();
    if (auto delegate = this->delegate())
        delegate->flipViewClosedTransitionMidpoint(*this);
}

void GVFlipViewTransition::endCloseTransition()
{
    if (auto delegate = this->delegate())
        delegate->flipViewClosedTransitionFinished(*this);
}
