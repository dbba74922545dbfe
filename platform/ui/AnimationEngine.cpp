/*
 * Decides when layer animations start and end, and makes the implicit ones for changed layer
 * properties. An added animation waits in a transaction level until that level commits; it then
 * gets its begin time, and a main-queue timer for its end if it is finite. Nested explicit levels
 * hand their animations outward, while work outside them gathers in an implicit level that a
 * queued block commits. View animation contexts count the animations made under them and report
 * once, after the context has closed and the count is zero. All of this state lives in one shared
 * engine used from the main thread.
 */
#include "platform/ui/AnimationEngine.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    // The rate at which the layer's time runs against media time; 0 while it or an ancestor is paused.
    double effectiveSpeed(const Layer& layer)
    {
        // Speeds multiply up the tree: a layer at 2 inside a parent at 0.5 runs at 1, and a single
        // 0 stops everything below it.
        double speed = 1;
        for (const Layer* current = &layer; current; current = current->superlayer().get())
            speed *= current->speed();
        return speed;
    }

    void onNextTurn(std::function<void()> block)
    {
        // Callbacks sent through here never run inside the call that caused them, so a caller
        // halfway through changing a layer is not re-entered.
        dispatch::Queue::main()->async(std::move(block));
    }

    bool sameValue(const AnimationValue& a, const AnimationValue& b)
    {
        // Different kinds of value count as changed; the check also makes the std::get below
        // valid, as it would throw on a mismatch.
        if (a.index() != b.index())
            return false;
        // Paths have no equality of their own; a changed path always animates.
        if (std::holds_alternative<Path>(a))
            return false;
        return std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // Never taken at run time, but the visitor is compiled for each alternative, and
                // this keeps it from needing an equality for paths.
                if constexpr (std::is_same_v<T, Path>)
                    return false;
                else
                    return x == std::get<T>(b);
            },
            a);
    }

} // namespace

// Counts the context's animations down and reports when the last one stops.
class ContextAnimationDelegate : public AnimationDelegate {
public:
    explicit ContextAnimationDelegate(std::shared_ptr<ViewAnimationContext> context)
        : m_context(std::move(context))
    {
    }
    void animationDidStart(Animation&) override
    {
        // Each animation of the context has its own delegate, so the flag in the shared context
        // makes only the first start call willStart.
        if (m_context->started)
            return;
        m_context->started = true;
        if (m_context->willStart)
            m_context->willStart(m_context->name, m_context->context);
    }
    void animationDidStop(Animation&, bool finished) override
    {
        AnimationEngine::animationStopped(m_context, finished);
    }
    // Lowers the count for an animation that was removed before it started. Unlike a stop it
    // leaves the context's finished flag alone, and it reports on a later turn because the removal
    // is still under way.
    void discard()
    {
        // The block needs its own hold on the context, as this delegate may be gone by the time it
        // runs.
        auto context = m_context;
        context->outstanding -= 1;
        if (context->outstanding == 0 && context->closed)
            onNextTurn([context] {
                AnimationEngine::report(context);
                AnimationEngine::shared().endOfTurn();
            });
    }

private:
    std::shared_ptr<ViewAnimationContext> m_context;
};

AnimationEngine& AnimationEngine::shared()
{
    // Allocated and never destroyed, so blocks that run late in the process's life still find an
    // engine.
    static AnimationEngine* engine = new AnimationEngine;
    return *engine;
}

AnimationEngine::Level& AnimationEngine::currentLevel()
{
    // The innermost explicit level wins. Without one, the first use opens the implicit level and
    // queues its commit, and later uses in the same turn join it.
    if (!m_explicit.empty())
        return m_explicit.back();
    if (!m_implicitOpen) {
        m_implicitOpen = true;
        onNextTurn([] {
            auto& engine = AnimationEngine::shared();
            // An earlier flush may already have closed the level, in which case there is nothing
            // left to commit.
            if (engine.m_implicitOpen)
                engine.flush();
        });
    }
    return m_implicit;
}

void AnimationEngine::begin()
{
    m_explicit.emplace_back();
}

void AnimationEngine::commit()
{
    if (m_explicit.empty())
        return;
    Level level = std::move(m_explicit.back());
    m_explicit.pop_back();
    // A nested level starts nothing itself. Its animations wait for the outermost commit, so they
    // start together with the rest; its duration and disable setting end with it.
    if (!m_explicit.empty()) {
        auto& parent = m_explicit.back().pending;
        parent.insert(parent.end(), level.pending.begin(), level.pending.end());
        return;
    }
    commitLevel(level);
}

void AnimationEngine::flush()
{
    if (!m_implicitOpen)
        return;
    // The level is closed and emptied before anything starts, so an animation added from here on
    // opens a new level instead of joining the one being walked.
    m_implicitOpen = false;
    Level level = std::move(m_implicit);
    m_implicit = Level();
    commitLevel(level);
}

bool AnimationEngine::disableActions() const
{
    // Only the innermost level is asked: an outer level's setting does not reach a nested one.
    if (!m_explicit.empty())
        return m_explicit.back().disableActions;
    return m_implicitOpen && m_implicit.disableActions;
}

void AnimationEngine::setDisableActions(bool disable)
{
    currentLevel().disableActions = disable;
}

double AnimationEngine::animationDuration() const
{
    if (!m_explicit.empty())
        return m_explicit.back().duration;
    return m_implicitOpen ? m_implicit.duration : Animation::defaultDuration;
}

void AnimationEngine::setAnimationDuration(double duration)
{
    currentLevel().duration = duration;
}

void AnimationEngine::commitLevel(Level& level)
{
    for (const auto& pending : level.pending)
        start(pending);
}

void AnimationEngine::animationAdded(Layer& layer, uint64_t serial)
{
    // The weak pointer is empty when no shared pointer owns the layer, and the engine could not
    // find such a layer again later.
    auto self = std::static_pointer_cast<Layer>(layer.weak_from_this().lock());
    if (!self || !dispatch::Queue::isMainThread()) {
        // A layer no shared pointer owns, or one built off the main thread, has no place on the clock: its
        // animation runs from now and nobody is told.
        for (auto& record : layer.m_animations) {
            if (record.serial == serial) {
                record.committed = true;
                record.begin = record.animation->beginTime() != 0 ? record.animation->beginTime()
                                                                  : layer.localTime(Clock::media());
            }
        }
        return;
    }
    // The pair of layer and serial names one addition. The key would not do, because another
    // animation can take it before the commit.
    currentLevel().pending.push_back({ self, serial });
}

void AnimationEngine::start(const Pending& pending)
{
    auto layer = pending.layer.lock();
    if (!layer)
        return;
    // If the record was removed before the commit, no serial matches and nothing starts.
    for (auto& record : layer->m_animations) {
        if (record.serial != pending.serial || record.committed)
            continue;
        record.committed = true;
        auto animation = record.animation;
        // A begin time of 0 becomes the layer's local time now; any other value is kept, and may
        // lie in the future for a delay.
        record.begin = animation->beginTime() != 0 ? animation->beginTime() : layer->localTime(Clock::media());
        // The start is told on the turn after the commit, even when the begin time is still ahead.
        // The block holds the animation, so it can be told even if the layer has dropped it.
        onNextTurn([animation] {
            if (auto delegate = animation->delegate())
                delegate->animationDidStart(*animation);
            AnimationEngine::shared().endOfTurn();
        });
        double active = animation->activeDuration();
        // An endless animation gets no timer and stops only by being removed.
        if (!std::isinf(active))
            scheduleEnd(layer, record.serial, record.begin + active);
        return;
    }
}

void AnimationEngine::scheduleEnd(const std::weak_ptr<Layer>& weakLayer, uint64_t serial, double localEnd)
{
    auto layer = weakLayer.lock();
    if (!layer)
        return;
    double speed = effectiveSpeed(*layer);
    // A paused layer's animations do not end until it runs again; they are looked at again then.
    if (speed == 0 || std::isnan(speed))
        return;
    // Converts local time to clock time: an end 2 s of layer time away at speed 2 is due in 1 s.
    double delay = (localEnd - layer->localTime(Clock::media())) / speed;
    // The timer holds the layer weakly, so a pending end does not keep a discarded layer alive.
    auto fire = [weakLayer, serial] { AnimationEngine::shared().end(weakLayer, serial); };
    if (delay > 0)
        dispatch::Queue::main()->after(delay, fire);
    else
        onNextTurn(fire);
}

void AnimationEngine::end(const std::weak_ptr<Layer>& weakLayer, uint64_t serial)
{
    auto layer = weakLayer.lock();
    if (!layer)
        return;
    auto record = std::find_if(layer->m_animations.begin(), layer->m_animations.end(),
        [&](const Layer::AnimationRecord& candidate) { return candidate.serial == serial; });
    // One record can have several timers, as each timing change sets another. The first to arrive
    // after the end marks it finished, and the others stop here, as do those of removed
    // animations.
    if (record == layer->m_animations.end() || !record->committed || record->finished)
        return;
    double localEnd = record->begin + record->animation->activeDuration();
    double localNow = layer->localTime(Clock::media());
    // The layer's time may have been slowed since the timer was set.
    if (localNow < localEnd - 1e-9) {
        scheduleEnd(layer, serial, localEnd);
        return;
    }
    // The copy is needed because erasing invalidates the record. The delegate is told last, when
    // the list is settled, since it may add or remove animations on this same layer.
    auto animation = record->animation;
    record->finished = true;
    if (animation->isRemovedOnCompletion())
        layer->m_animations.erase(record);
    if (auto delegate = animation->delegate())
        delegate->animationDidStop(*animation, true);
    endOfTurn();
}

void AnimationEngine::endOfTurn()
{
    // A clock advance runs a timer's turn and moves on at once, before the implicit commit queued behind it:
    // what a callback added starts at the callback's own instant only if its transaction commits here.
    if (m_explicit.empty())
        flush();
}

void AnimationEngine::timingChanged(Layer& layer)
{
    if (!dispatch::Queue::isMainThread())
        return;
    auto self = std::static_pointer_cast<Layer>(layer.weak_from_this().lock());
    if (!self)
        return;
    // An end timer set earlier finds its record still running early and sets itself again; this one covers
    // layers that had none while paused.
    std::vector<std::shared_ptr<Layer>> tree { self };
    for (size_t i = 0; i < tree.size(); ++i) {
        for (auto& record : tree[i]->m_animations) {
            if (!record.committed || record.finished)
                continue;
            double active = record.animation->activeDuration();
            if (!std::isinf(active))
                scheduleEnd(tree[i], record.serial, record.begin + active);
        }
        for (const auto& sublayer : tree[i]->sublayers())
            tree.push_back(sublayer);
    }
}

void AnimationEngine::animationRemoved(const Layer::AnimationRecord& record)
{
    if (!record.committed) {
        // Never started, so never told; a context need not wait for it.
        if (auto counted = std::dynamic_pointer_cast<ContextAnimationDelegate>(record.animation->delegate()))
            counted->discard();
        return;
    }
    // An animation kept on the layer after its end has already been told that it finished;
    // removing it later must not tell it again.
    if (record.finished)
        return;
    auto animation = record.animation;
    // Removal cuts a running animation short, so its delegate hears false, on a later turn.
    onNextTurn([animation] {
        if (auto delegate = animation->delegate())
            delegate->animationDidStop(*animation, false);
        AnimationEngine::shared().endOfTurn();
    });
}

// Inside an enabled context every layer animates its changes. Outside one, a view's own layer
// never does, and other layers do so only when their topmost ancestor is a window's layer, so a
// tree still being built changes without animation.
bool AnimationEngine::wantsActions(const Layer& layer) const
{
    if (!dispatch::Queue::isMainThread())
        return false;
    if (!m_contexts.empty() && m_animationsEnabled)
        return true;
    if (layer.isViewLayer())
        return false;
    const Layer* root = &layer;
    for (auto parent = layer.superlayer(); parent; parent = parent->superlayer())
        root = parent.get();
    return root != &layer && root->isWindowLayer();
}

// Called after the change: the old value is passed in and the new one read back from the layer.
// Inside a context the animation takes its settings from there and is counted; otherwise it takes
// the transaction's duration and the default curve.
void AnimationEngine::layerChanged(Layer& layer, const char* keyPath, const AnimationValue& old)
{
    if (disableActions())
        return;
    AnimationValue now = layer.animatableValue(keyPath);
    if (animation_values::isNone(old) || animation_values::isNone(now) || sameValue(old, now))
        return;
    if (!m_contexts.empty() && m_animationsEnabled) {
        auto context = m_contexts.back();
        // A duration that is zero, negative or NaN means no animation: the new value simply shows.
        // Passing 0 on would have meant 0.25 s.
        if (!(context->duration > 0))
            return;
        auto animation = BasicAnimation::create(keyPath);
        bool running = layer.animationForKey(keyPath) != nullptr;
        // Starting from the value on screen avoids a jump when a running animation on the same
        // property is replaced; otherwise the start is the model's previous value.
        animation->setFromValue(context->beginsFromCurrentState && running ? layer.presentationValue(keyPath) : old);
        animation->setToValue(now);
        animation->setDuration(context->duration);
        animation->setTimingFunction(context->curve);
        animation->setRepeatCount(context->repeatCount);
        animation->setAutoreverses(context->autoreverses);
        // The model already holds the new value, so without the backwards fill the layer would
        // show it during the delay and then jump back to the old one.
        if (context->delay > 0) {
            animation->setBeginTime(layer.localTime(Clock::media()) + context->delay);
            animation->setFillMode(FillMode::Backwards);
        }
        animation->setDelegate(std::make_shared<ContextAnimationDelegate>(context));
        // Counted before the layer takes the animation, so any stop or discard that follows has a
        // count to take down.
        context->outstanding += 1;
        layer.addAnimation(animation, keyPath);
        return;
    }
    if (layer.isViewLayer())
        return;
    auto animation = BasicAnimation::create(keyPath);
    animation->setFromValue(old);
    animation->setToValue(now);
    animation->setDuration(animationDuration());
    animation->setTimingFunction(TimingFunction::named(TimingFunction::Name::Default));
    layer.addAnimation(animation, keyPath);
}

// Contexts nest as a stack, and a property change belongs to the innermost one only.
void AnimationEngine::openContext(std::shared_ptr<ViewAnimationContext> context)
{
    m_contexts.push_back(std::move(context));
}

void AnimationEngine::closeContext()
{
    if (m_contexts.empty())
        return;
    auto context = m_contexts.back();
    m_contexts.pop_back();
    context->closed = true;
    // A context that made no animations, or whose animations are all gone already, has no later
    // stop to report it, so it reports from here on the next turn. Otherwise the last stop does
    // it.
    if (context->outstanding == 0) {
        onNextTurn([context] {
            report(context);
            AnimationEngine::shared().endOfTurn();
        });
    }
}

void AnimationEngine::animationStopped(const std::shared_ptr<ViewAnimationContext>& context, bool finished)
{
    context->outstanding -= 1;
    // One interrupted animation makes the whole context unfinished: with results true, false, true
    // the completion gets false.
    context->finished = context->finished && finished;
    // While the context is open a count of zero is not final, as its block may still add
    // animations.
    if (context->outstanding == 0 && context->closed)
        report(context);
}

void AnimationEngine::report(const std::shared_ptr<ViewAnimationContext>& context)
{
    // The flag is set before any callback runs, so a callback that leads back here cannot report
    // twice.
    if (context->reported)
        return;
    context->reported = true;
    bool finished = context->finished;
    if (context->didStop)
        context->didStop(context->name, finished, context->context);
    if (context->completion)
        context->completion(finished);
    // Letting go of the callbacks frees what they captured, and breaks a cycle if one of them
    // holds the context.
    context->delegate.reset();
    context->completion = nullptr;
    context->didStop = nullptr;
    context->willStart = nullptr;
}

// Forgets open transactions and contexts without committing or reporting them. Records already on
// layers and blocks already queued are not touched, so a queued callback can still run afterwards.
void AnimationEngine::reset()
{
    m_explicit.clear();
    m_implicit = Level();
    m_implicitOpen = false;
    m_animationsEnabled = true;
    m_contexts.clear();
    m_contextLog.clear();
}

// The static transaction calls keep no state of their own; each forwards to the shared engine, so
// they act on the same levels as implicit layer changes.
void Transaction::begin()
{
    AnimationEngine::shared().begin();
}

void Transaction::commit()
{
    AnimationEngine::shared().commit();
}

void Transaction::flush()
{
    AnimationEngine::shared().flush();
}

bool Transaction::disableActions()
{
    return AnimationEngine::shared().disableActions();
}

void Transaction::setDisableActions(bool disable)
{
    AnimationEngine::shared().setDisableActions(disable);
}

double Transaction::animationDuration()
{
    return AnimationEngine::shared().animationDuration();
}

void Transaction::setAnimationDuration(double duration)
{
    AnimationEngine::shared().setAnimationDuration(duration);
}

namespace testing {

    void resetAnimations()
    {
        AnimationEngine::shared().reset();
    }

} // namespace testing

} // namespace pf
