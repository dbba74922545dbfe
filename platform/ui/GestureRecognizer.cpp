/*
 * Runs the recogniser's state machine and keeps its targets and the touches it follows. Requests
 * to change state go through setState, which may turn the state asked for into another, lets the
 * window's GestureEnvironment settle rivals when a gesture starts, and then sends the actions. The
 * way back to possible is resetToPossible alone, called by setState when no touch is tracked or by
 * the environment at the end of the sequence.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/GestureEnvironment.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace pf {

namespace {

    // Null while the recogniser has no view or its view has no window; it then meets no rivals and
    // is reset as soon as it finishes.
    GestureEnvironment* environmentOf(const GestureRecognizer& recognizer)
    {
        auto view = recognizer.view();
        auto window = view ? view->window() : nullptr;
        return window ? &window->gestureEnvironment() : nullptr;
    }

    bool isFinished(GestureRecognizerState state)
    {
        return state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled
            || state == GestureRecognizerState::Failed;
    }

} // namespace

GestureRecognizer::GestureRecognizer(const ObjectRef& target, const String& action)
{
    if (target && !action.isEmpty())
        m_targets.push_back({ target, action });
}

std::shared_ptr<GestureRecognizer> GestureRecognizer::create(const ObjectRef& target, const String& action)
{
    return std::make_shared<GestureRecognizer>(target, action);
}

void GestureRecognizer::addTarget(const ObjectRef& target, const String& action)
{
    if (!target || action.isEmpty())
        return;
    for (const auto& entry : m_targets) {
        if (entry.target.lock() == target && entry.action == action)
            return;
    }
    m_targets.push_back({ target, action });
}

void GestureRecognizer::removeTarget(const Object* target, const String& action)
{
    std::erase_if(m_targets, [&](const TargetAction& entry) {
        auto held = entry.target.lock();
        // A null target also matches entries whose target is gone, while a given target cannot
        // match those.
        return (!target || held.get() == target) && (action.isNull() || entry.action == action);
    });
}

bool GestureRecognizer::mayBegin()
{
    if (auto delegate = m_delegate.lock(); delegate && !delegate->gestureRecognizerShouldBegin(*this))
        return false;
    auto* environment = environmentOf(*this);
    return !environment || !environment->isPrevented(*this);
}

void GestureRecognizer::setState(GestureRecognizerState state)
{
    using State = GestureRecognizerState;
    // Holds the recogniser for the whole call, since an action may drop the last other reference
    // to it.
    auto keep = shared_from_this();
    State old = m_state;
    bool starting = false;
    switch (old) {
    case State::Possible:
        if (state == State::Changed || state == State::Possible)
            return;
        // A gesture that never began has nothing to cancel, so it fails, and failing sends no
        // actions.
        if (state == State::Cancelled)
            state = State::Failed;
        starting = state == State::Began || state == State::Ended;
        if (starting && !mayBegin()) {
            state = State::Failed;
            starting = false;
        }
        break;
    case State::Began:
    case State::Changed:
        if (state == State::Possible)
            return;
        // Asking for began again counts as a change and sends the actions once more.
        if (state == State::Began)
            state = State::Changed;
        // The targets have already heard of this gesture, so it ends as cancelled, which they are
        // told, and not as failed, which is silent.
        if (state == State::Failed)
            state = State::Cancelled;
        break;
    case State::Cancelled:
    case State::Failed:
    case State::Ended:
        return;
    }
    // Stored before rivals, views and actions are reached, so that code called from there reads
    // the new state.
    m_state = state;
    if (starting) {
        if (auto* environment = environmentOf(*this))
            environment->recognized(*this);
    }
    if (state != State::Failed)
        sendActions();
    // Outside a touch sequence nothing else would bring it back.
    if (isFinished(m_state)) {
        // Looked up again, because an action may have taken the recogniser off its view.
        auto* environment = environmentOf(*this);
        if (!environment || !environment->isTracking())
            resetToPossible();
    }
}

void GestureRecognizer::sendActions()
{
    auto& registry = ClassRegistry::shared();
    // A copy: an action may add or remove targets.
    auto targets = m_targets;
    for (const auto& entry : targets) {
        auto target = entry.target.lock();
        if (!target)
            continue;
        Arguments arguments;
        // The selector "tap:" gets the recogniser as its argument, "tap" gets none.
        if (entry.action.contains(":"))
            arguments.push_back(Value(shared_from_this()));
        registry.perform(*target, entry.action, arguments);
    }
}

void GestureRecognizer::resetToPossible()
{
    if (m_state == GestureRecognizerState::Possible)
        return;
    // Set before the hook, so that reset() already sees the possible state.
    m_state = GestureRecognizerState::Possible;
    reset();
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    // Stored first, so that actions sent by the cancellation see the recogniser as disabled. One
    // still possible keeps its state.
    m_enabled = enabled;
    if (!enabled && (m_state == GestureRecognizerState::Began || m_state == GestureRecognizerState::Changed))
        setState(GestureRecognizerState::Cancelled);
}

void GestureRecognizer::addTouches(const TouchSet& touches)
{
    for (const auto& touch : touches) {
        if (std::find(m_touches.begin(), m_touches.end(), touch) == m_touches.end())
            m_touches.push_back(touch);
    }
}

void GestureRecognizer::removeTouches(const TouchSet& touches)
{
    // Saves the centroid while the leaving touches still count. With fingers at x 10 and 30,
    // lifting the first saves 20; lifting the other later saves 30.
    if (!m_touches.empty())
        m_lastLocationInWindow = locationInView(nullptr);
    std::erase_if(m_touches,
        [&](const auto& touch) { return std::find(touches.begin(), touches.end(), touch) != touches.end(); });
}

Point GestureRecognizer::locationInView(View* view) const
{
    Point inWindow = m_lastLocationInWindow;
    if (!m_touches.empty()) {
        inWindow = {};
        for (const auto& touch : m_touches) {
            Point point = touch->locationInView(nullptr);
            inWindow.x += point.x;
            inWindow.y += point.y;
        }
        inWindow.x /= double(m_touches.size());
        inWindow.y /= double(m_touches.size());
    }
    auto ownView = this->view();
    auto window = ownView ? ownView->window() : nullptr;
    // Without a window there is nothing to convert from, so the point is returned in window space
    // whatever view was asked for.
    if (!view || !window || view == window.get())
        return inWindow;
    return view->convertPointFromView(inWindow, window.get());
}

Point GestureRecognizer::locationOfTouch(size_t index, View* view) const
{
    if (index >= m_touches.size())
        Exception::raise(InvalidArgumentException, "Touch index beyond the recogniser's touches");
    return m_touches[index]->locationInView(view);
}

} // namespace pf
