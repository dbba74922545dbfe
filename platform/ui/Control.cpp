/*
 * Turns the touches a view receives into action messages for registered targets. The control
 * follows one touch at a time; touches it doesn't take go on to the View handlers, in later phases
 * too. A touch runs from touchesBegan through touchesMoved to touchesEnded or touchesCancelled,
 * and the last two clear the tracking state before they send their events. Each phase builds a
 * mask of control events, and sendActionsForControlEvents matches it against the target entries,
 * which hold their targets weakly.
 */
#include "platform/ui/Control.h"

#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace pf {

Control::Control(const Rect& frame)
    : View(frame)
{
}

Value Control::valueForKey(const String& key) const
{
    if (key == "enabled")
        return m_enabled;
    if (key == "selected")
        return m_selected;
    if (key == "highlighted")
        return m_highlighted;
    if (key == "tracking")
        return m_tracking;
    return View::valueForKey(key);
}

namespace {

    // Runs the change between the will and did notifications, so observers can see both sides of
    // it. The setters return early on an equal value, so a repeated set neither notifies nor
    // redraws.
    template <typename Apply> void announce(Control& control, const char* key, Apply&& apply)
    {
        willChangeValueForKey(control, key);
        apply();
        didChangeValueForKey(control, key);
    }

} // namespace

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    announce(*this, "enabled", [&] { m_enabled = enabled; });
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    announce(*this, "selected", [&] { m_selected = selected; });
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    announce(*this, "highlighted", [&] { m_highlighted = highlighted; });
    setNeedsDisplay();
}

uint64_t Control::state() const
{
    uint64_t state = ControlStateNormal;
    if (m_highlighted)
        state |= ControlStateHighlighted;
    if (!m_enabled)
        state |= ControlStateDisabled;
    if (m_selected)
        state |= ControlStateSelected;
    return state;
}

// An empty action or a zero event mask adds nothing. A null target is allowed and is recorded as
// hasTarget false.
void Control::addTarget(const ObjectRef& target, const String& action, uint64_t controlEvents)
{
    if (action.isEmpty() || !controlEvents)
        return;
    for (auto& entry : m_targetActions) {
        // An expired target also locks to null, so hasTarget keeps a dead entry from matching a
        // null target. Registering the same pair for TouchDown and later for TouchUpInside leaves
        // one entry with both bits.
        if (entry.hasTarget == bool(target) && entry.target.lock() == target && entry.action == action) {
            entry.events |= controlEvents;
            return;
        }
    }
    m_targetActions.push_back({ target, bool(target), action, controlEvents });
}

// A null target or a null action matches every entry. Only the given event bits are cleared, so an
// entry with other events left stays registered.
void Control::removeTarget(const Object* target, const String& action, uint64_t controlEvents)
{
    for (auto& entry : m_targetActions) {
        if (target && entry.target.lock().get() != target)
            continue;
        if (!action.isNull() && entry.action != action)
            continue;
        entry.events &= ~controlEvents;
    }
    // Entries whose target has died go too, whatever the arguments were.
    std::erase_if(m_targetActions,
        [](const TargetAction& entry) { return !entry.events || (entry.hasTarget && entry.target.expired()); });
}

std::vector<ObjectRef> Control::allTargets() const
{
    std::vector<ObjectRef> targets;
    for (const auto& entry : m_targetActions) {
        auto target = entry.target.lock();
        if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    }
    return targets;
}

// Entries with a dead target don't count, while those registered without a target do.
uint64_t Control::allControlEvents() const
{
    uint64_t events = 0;
    for (const auto& entry : m_targetActions) {
        if (!entry.hasTarget || !entry.target.expired())
            events |= entry.events;
    }
    return events;
}

std::vector<String> Control::actionsForTarget(const Object* target, uint64_t controlEvents) const
{
    std::vector<String> actions;
    for (const auto& entry : m_targetActions) {
        if ((entry.events & controlEvents) && entry.target.lock().get() == target && entry.hasTarget == bool(target))
            actions.push_back(entry.action);
    }
    return actions;
}

void Control::sendAction(const String& action, const ObjectRef& target, const Event* event)
{
    Application::sharedApplication()->sendAction(action, target, shared_from_this(), event);
}

void Control::sendActionsForControlEvents(uint64_t controlEvents, const Event* event)
{
    // An action may drop the last outside reference to this control, so it holds itself until the
    // loop ends.
    auto keep = shared_from_this();
    // A copy: an action may add or remove targets.
    auto entries = m_targetActions;
    for (const auto& entry : entries) {
        // An entry is sent at most once per call, even if several of its bits match.
        if (!(entry.events & controlEvents))
            continue;
        auto target = entry.target.lock();
        if (entry.hasTarget && !target)
            continue;
        sendAction(entry.action, target, event);
    }
}

// Null when the followed touch is not in this set, which the callers take as nothing to do.
std::shared_ptr<Touch> Control::trackedTouch(const TouchSet& touches) const
{
    auto found = std::find(touches.begin(), touches.end(), m_touch);
    return found == touches.end() ? nullptr : *found;
}

// Picks out the touches that touchesBegan passed on. With finishing set they are also forgotten,
// as no later phase will come for them.
TouchSet Control::handedOn(const TouchSet& touches, bool finishing)
{
    TouchSet others;
    for (const auto& touch : touches) {
        auto found = std::find(m_handedOn.begin(), m_handedOn.end(), touch);
        if (found == m_handedOn.end())
            continue;
        others.push_back(touch);
        if (finishing)
            m_handedOn.erase(found);
    }
    return others;
}

void Control::touchesBegan(const TouchSet& touches, const Event& event)
{
    auto keep = shared_from_this();
    TouchSet others;
    std::shared_ptr<Touch> touch;
    for (const auto& candidate : touches) {
        // The first touch is taken if the control is enabled and free. If A and B land together, A
        // is followed and B is passed on; a disabled control passes on both.
        if (m_enabled && !m_touch && !touch)
            touch = candidate;
        else
            others.push_back(candidate);
    }
    if (!others.empty()) {
        // Remembered so that their later phases take the same route, even if the control is
        // enabled or becomes free meanwhile.
        m_handedOn.insert(m_handedOn.end(), others.begin(), others.end());
        View::touchesBegan(others, event);
    }
    if (!touch)
        return;
    m_touch = touch;
    m_touchInside = true;
    m_tracking = beginTrackingWithTouch(*touch, event);
    // The tracking hook can end or replace the touch, in which case no highlight or touch-down may
    // follow.
    if (m_touch != touch)
        return;
    setHighlighted(true);
    sendActionsForControlEvents(
        ControlEventTouchDown | (touch->tapCount() > 1 ? uint64_t(ControlEventTouchDownRepeat) : 0), &event);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event)
{
    auto keep = shared_from_this();
    if (auto others = handedOn(touches, false); !others.empty())
        View::touchesMoved(others, event);
    auto touch = trackedTouch(touches);
    if (!touch)
        return;
    bool wasInside = m_touchInside;
    m_touchInside = pointInside(touch->locationInView(this));
    // Once a hook returns false it is not asked again for this touch, but drag events are still
    // sent.
    if (m_tracking)
        m_tracking = continueTrackingWithTouch(*touch, event);
    if (m_touch != touch)
        return;
    setHighlighted(m_touchInside);
    uint64_t events = m_touchInside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Crossing the edge adds to the drag event: a touch that leaves sends TouchDragOutside and
    // TouchDragExit in one mask.
    if (wasInside != m_touchInside)
        events |= m_touchInside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events, &event);
}

void Control::finishTracking()
{
    m_tracking = false;
    m_touch = nullptr;
    setHighlighted(false);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event)
{
    auto keep = shared_from_this();
    if (auto others = handedOn(touches, true); !others.empty())
        View::touchesEnded(others, event);
    auto touch = trackedTouch(touches);
    if (!touch)
        return;
    m_touchInside = pointInside(touch->locationInView(this));
    if (m_tracking)
        endTrackingWithTouch(*touch, event);
    // Copied first, because finishTracking notifies observers, whose code could change the member.
    // Clearing before sending means actions find the control free and no longer highlighted.
    bool inside = m_touchInside;
    finishTracking();
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside, &event);
}

void Control::touchesCancelled(const TouchSet& touches, const Event& event)
{
    auto keep = shared_from_this();
    if (auto others = handedOn(touches, true); !others.empty())
        View::touchesCancelled(others, event);
    auto touch = trackedTouch(touches);
    if (!touch)
        return;
    if (m_tracking)
        cancelTrackingWithEvent(event);
    finishTracking();
    sendActionsForControlEvents(ControlEventTouchCancel, &event);
}

} // namespace pf
