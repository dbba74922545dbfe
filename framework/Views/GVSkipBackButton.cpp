/*
 * A press that ends inside the button sets off two timed half turns of the ring. spinBack starts
 * the first, the stop handler installed by beginLeg leads to spinningHalfway, and that starts the
 * second, whose end reaches the empty spinning. Each half pairs a view animation for the alpha
 * with a layer animation for the angle, and both must use the same delay and duration to stay in
 * step. Buttons have to be held by a shared_ptr, as create does, because beginLeg calls
 * shared_from_this.
 */
#include "framework/Views/GVSkipBackButton.h"

#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"
#include "platform/dispatch/Clock.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Animation.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// Length in seconds of a half turn and also the wait before the first one, so a whole spin takes
// about 0.2 + 0.2 + 0.2 = 0.6 s from the press.
constexpr double legDuration = 0.2;
constexpr double dimmedAlpha = 0.45;

} // namespace

std::shared_ptr<GVSkipBackButton> GVSkipBackButton::create()
{
    auto button = std::make_shared<GVSkipBackButton>();
    button->_initCommon();
    return button;
}

GVSkipBackButton::GVSkipBackButton()
    : pf::Button(pf::ButtonType::Custom)
{
    registerClass();
}

void GVSkipBackButton::registerClass()
{
    // Registered with the interval as a variable, which the screen reader's label reads.
    static std::once_flag once;
    // Every constructor call comes through here, but only the first one registers. The view
    // classes go in beforehand because the superclass is given by its name, "Button".
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        pf::registerViewClasses(registry);
        registry.registerClass<GVSkipBackButton>(
            "GVSkipBackButton", "Button", [](pf::ClassBuilder<GVSkipBackButton>& builder) {
                // "d" is the Objective-C type encoding of a double and has to match the member's
                // type.
                builder.ivar("_timeInterval", "d", &GVSkipBackButton::m_timeInterval);
            });
    });
}

void GVSkipBackButton::_initCommon()
{
    // The interval starts at 0, so 30 counts as a change and creates the label.
    setTimeInterval(30);
    m_spinningOuter = std::make_shared<pf::ImageView>(pf::Image::named("30-outer.png"));
    m_spinningOuter->setContentMode(pf::ViewContentMode::Center);
    m_spinningOuter->setAlpha(0);
    setShowsTouchWhenHighlighted(true);
    // This has to follow the creation of both label and ring: the override dims only what exists,
    // and here it replaces the ring's alpha of 0 with 0.45.
    setEnabled(false);
    addSubview(m_spinningOuter);
}

void GVSkipBackButton::setTimeInterval(double interval)
{
    if (interval == m_timeInterval)
        return;
    m_timeInterval = interval;
    if (!m_innerLabel) {
        // The bounds may still be empty here, which gives an origin of (-14, -16); layoutSubviews
        // sets the frame again once the button has its size.
        m_innerLabel = pf::Label::create(buttonContentFrame());
        m_innerLabel->setFont(pf::Font::boldSystemFont(11));
        m_innerLabel->setTextColor(pf::Color::white());
        m_innerLabel->setShadowColor(pf::Color::grey(0, 0.5));
        m_innerLabel->setShadowOffset({ 0, -1 });
        m_innerLabel->setBackgroundColor(std::nullopt);
        m_innerLabel->setOpaque(false);
        m_innerLabel->setTextAlignment(pf::Label::Alignment::Center);
        // A new label takes its alpha from the current state, since setEnabled returns early when
        // nothing changes and would not dim it later.
        m_innerLabel->setAlpha(isEnabled() ? 1 : dimmedAlpha);
        addSubview(m_innerLabel);
    }
    // An interval of 3,000,000,000 shows as 2147483647, while timeInterval still returns the value
    // as it was set.
    long long seconds = pf::clampToInteger(interval, INT32_MIN, INT32_MAX);
    m_innerLabel->setText(GVAccessibilityLocalizedNumber(pf::Value(seconds)));
}

void GVSkipBackButton::setReverseDirection(bool reverse)
{
    if (reverse == m_reverseDirection)
        return;
    m_reverseDirection = reverse;
    if (m_spinningOuter)
        m_spinningOuter->setTransform(reverse ? pf::AffineTransform::makeScale(-1, 1) : pf::AffineTransform());
}

void GVSkipBackButton::setEnabled(bool enabled)
{
    // Repeating the current state leaves the alphas alone, so it does not disturb the ring's fade
    // during a spin.
    if (enabled == isEnabled())
        return;
    pf::Button::setEnabled(enabled);
    double alpha = enabled ? 1 : dimmedAlpha;
    if (m_innerLabel)
        m_innerLabel->setAlpha(alpha);
    if (m_spinningOuter)
        m_spinningOuter->setAlpha(alpha);
}

void GVSkipBackButton::endTrackingWithTouch(pf::Touch& touch, const pf::Event& event)
{
    if (isTouchInside())
        spinBack();
    pf::Button::endTrackingWithTouch(touch, event);
}

pf::Rect GVSkipBackButton::buttonContentFrame()
{
    pf::Size size = bounds().size;
    // Truncation keeps the origin on whole points: bounds of 44 x 44 give x = trunc(7.5) = 7 and y
    // = trunc(4.5) + 1 = 5.
    double x = std::trunc((size.width - 29) * 0.5);
    double y = std::trunc((size.height - 35) * 0.5) + 1;
    return pf::Rect(x, y, 29, 35);
}

void GVSkipBackButton::layoutSubviews()
{
    pf::Button::layoutSubviews();
    pf::Rect content = buttonContentFrame();
    if (m_innerLabel)
        m_innerLabel->setFrame(content);
    if (m_spinningOuter)
        m_spinningOuter->setFrame(content);
}

// A half turn animated on the ring's rotation angle itself: a change of transform from the identity to a half turn
// could go either way round, and a whole turn is no change of transform at all.
void GVSkipBackButton::turnRing(double fromAngle, double toAngle, double delay)
{
    auto& layer = m_spinningOuter->layer();
    auto turn = pf::BasicAnimation::create("transform.rotation.z");
    turn->setFromValue(fromAngle);
    turn->setToValue(toAngle);
    turn->setDuration(legDuration);
    turn->setTimingFunction(pf::TimingFunction::named(pf::TimingFunction::Name::Linear));
    // The transform set at the end of this method is already the final angle, so during a delay
    // the backwards fill is what keeps the ring showing fromAngle. The begin time is expressed in
    // the layer's own time, hence the conversion from the media clock.
    if (delay > 0) {
        turn->setBeginTime(layer.localTime(pf::Clock::media()) + delay);
        turn->setFillMode(pf::FillMode::Backwards);
    }
    layer.addAnimation(turn, "spin");
    // The ring's own transform takes the end angle at once, without an animation of its own, so
    // the ring rests there when the turn is over instead of jumping back.
    pf::View::performWithoutAnimation(
        [&] { m_spinningOuter->setTransform(pf::AffineTransform::makeRotation(toAngle)); });
}

// Leaves the animation context open: the caller sets the alpha to fade to and then must call
// commitAnimations.
void GVSkipBackButton::beginLeg(const char* name, double delay, void (GVSkipBackButton::*next)(bool))
{
    // The handler holds the button weakly, so a pending leg does not keep it alive through the
    // handler, and a button that is gone by then is skipped.
    std::weak_ptr<GVSkipBackButton> weak = std::static_pointer_cast<GVSkipBackButton>(shared_from_this());
    pf::View::beginAnimations(name);
    pf::View::setAnimationDuration(legDuration);
    if (delay > 0)
        pf::View::setAnimationDelay(delay);
    pf::View::setAnimationCurve(pf::ViewAnimationCurve::Linear);
    pf::View::setAnimationDelegate(shared_from_this());
    pf::View::setAnimationDidStopHandler([weak, next](const pf::String&, bool finished, void*) {
        if (auto button = weak.lock())
            (button.get()->*next)(finished);
    });
}

void GVSkipBackButton::spinBack()
{
    if (!m_spinningOuter)
        return;
    // The reset comes before beginLeg so that it is not part of the fade, which then runs from 0
    // to 0.5.
    m_spinningOuter->setAlpha(0);
    m_spinningOuter->setTransform(pf::AffineTransform());
    beginLeg("SpinBack", legDuration, &GVSkipBackButton::spinningHalfway);
    m_spinningOuter->setAlpha(0.5);
    pf::View::commitAnimations();
    // The same delay as the fade's makes the turn and the fade start together.
    turnRing(0, std::numbers::pi, legDuration);
}

void GVSkipBackButton::spinningHalfway(bool finished)
{
    // A first half that was cut short ends the chain here, so no second half starts from a
    // position the ring never reached.
    if (!finished || !m_spinningOuter)
        return;
    beginLeg("SpinBack2", 0, &GVSkipBackButton::spinning);
    m_spinningOuter->setAlpha(1);
    pf::View::commitAnimations();
    // Going on from pi to 2 pi, rather than back to 0, keeps the ring turning the same way.
    turnRing(std::numbers::pi, 2 * std::numbers::pi, 0);
}

void GVSkipBackButton::spinning(bool)
{
    // The second half turn ends at a whole turn, which is the identity: nothing is left to put right.
}
