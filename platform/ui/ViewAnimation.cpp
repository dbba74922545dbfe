// The animation-context side of View.
#include "platform/ui/AnimationEngine.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace pf {

namespace {

    AnimationEngine& engine()
    {
        return AnimationEngine::shared();
    }

    // EaseInOut leaves the switch and shares the last return with any value outside the
    // enumeration, so the function yields a curve for whatever it is given.
    TimingFunction curveFunction(ViewAnimationCurve curve)
    {
        switch (curve) {
        case ViewAnimationCurve::EaseIn:
            return TimingFunction::named(TimingFunction::Name::EaseIn);
        case ViewAnimationCurve::EaseOut:
            return TimingFunction::named(TimingFunction::Name::EaseOut);
        case ViewAnimationCurve::Linear:
            return TimingFunction::named(TimingFunction::Name::Linear);
        case ViewAnimationCurve::EaseInOut:
            break;
        }
        return TimingFunction::named(TimingFunction::Name::EaseInEaseOut);
    }

} // namespace

// Fills a context, opens it, runs the changes and closes it. The changes run before this returns,
// so they may capture locals by reference. The completion is kept in the context for later and
// must own what it uses.
void View::animate(double duration, double delay, uint64_t options, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    auto context = std::make_shared<ViewAnimationContext>();
    context->duration = duration;
    context->delay = delay;
    // The curve sits in bits 16 and 17 of the options: 0x20000 shifted right by 16 and masked with
    // 3 gives 2, and options of 0 give curve 0.
    context->curve = curveFunction(static_cast<ViewAnimationCurve>((options >> 16) & 3));
    context->beginsFromCurrentState = options & ViewAnimationOptionBeginFromCurrentState;
    if (options & ViewAnimationOptionRepeat)
        context->repeatCount = Animation::repeatForever;
    context->autoreverses = options & ViewAnimationOptionAutoreverse;
    context->completion = std::move(completion);
    engine().openContext(context);
    // Without changes the context is still opened and closed, which keeps the two calls balanced.
    if (animations)
        animations();
    engine().closeContext();
}

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    animate(duration, 0, 0, animations, std::move(completion));
}

// The context stays open until commitAnimations, and the setters below adjust it in between. Each
// call therefore needs its own commit.
void View::beginAnimations(const String& animationID, void* context)
{
    auto opened = std::make_shared<ViewAnimationContext>();
    opened->name = animationID;
    opened->context = context;
    engine().contextLog().push_back(animationID);
    engine().openContext(opened);
}

void View::commitAnimations()
{
    engine().closeContext();
}

// Like the setters after it, this changes the context that is current now and does nothing when
// none is open.
void View::setAnimationDuration(double duration)
{
    if (auto context = engine().currentContext())
        context->duration = duration;
}

void View::setAnimationDelay(double delay)
{
    if (auto context = engine().currentContext())
        context->delay = delay;
}

void View::setAnimationCurve(ViewAnimationCurve curve)
{
    if (auto context = engine().currentContext())
        context->curve = curveFunction(curve);
}

void View::setAnimationBeginsFromCurrentState(bool begins)
{
    if (auto context = engine().currentContext())
        context->beginsFromCurrentState = begins;
}

void View::setAnimationRepeatCount(double count)
{
    if (auto context = engine().currentContext())
        context->repeatCount = count;
}

void View::setAnimationRepeatAutoreverses(bool autoreverses)
{
    if (auto context = engine().currentContext())
        context->autoreverses = autoreverses;
}

void View::setAnimationDelegate(ObjectRef delegate)
{
    if (auto context = engine().currentContext())
        context->delegate = std::move(delegate);
}

void View::setAnimationWillStartHandler(std::function<void(const String&, void*)> handler)
{
    if (auto context = engine().currentContext())
        context->willStart = std::move(handler);
}

void View::setAnimationDidStopHandler(std::function<void(const String&, bool, void*)> handler)
{
    if (auto context = engine().currentContext())
        context->didStop = std::move(handler);
}

bool View::areAnimationsEnabled()
{
    return engine().animationsEnabled();
}

void View::setAnimationsEnabled(bool enabled)
{
    engine().setAnimationsEnabled(enabled);
}

// The earlier setting is put back instead of plain true, so calls can nest: if animations were
// already off, they remain off afterwards.
void View::performWithoutAnimation(const std::function<void()>& changes)
{
    bool was = engine().animationsEnabled();
    engine().setAnimationsEnabled(false);
    if (changes)
        changes();
    engine().setAnimationsEnabled(was);
}

namespace testing {

    // Holds the names passed to beginAnimations in call order; the block-based animate adds
    // nothing. The reference is to the engine's own list, so later calls show up in it.
    const std::vector<String>& animationContextLog()
    {
        return engine().contextLog();
    }

} // namespace testing

} // namespace pf
