#pragma once

#include "platform/foundation/String.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <vector>

namespace pf {

// The state bits of a control. The bits of ControlStateApplication are free for subclasses to add to state().
enum ControlState : uint64_t {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
    ControlStateApplication = 0xFF0000,
};

// The events a control sends actions for.
enum ControlEvents : uint64_t {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventPrimaryActionTriggered = 1 << 13,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
    ControlEventApplicationReserved = 0x0F000000,
    ControlEventSystemReserved = 0xF0000000,
    ControlEventAllEvents = 0xFFFFFFFF,
};

// A view with enabled, selected and highlighted flags whose look follows them, that turns touches into tracking
// calls and control events, and sends actions to targets for those events. The flag setters are virtual so that a
// subclass can act on every change; each marks the control for display and announces a key-value change of
// "enabled", "selected" or "highlighted" when its flag changes. Main thread only.
//
// Tracking follows one touch at a time, the first that begins on the control while it is enabled; every other
// touch (all of them while disabled) is handed on along the responder chain in each of its phases:
// - touch-down: the touch is inside, the control is highlighted, beginTrackingWithTouch decides whether it
//   tracks, and TouchDown (with TouchDownRepeat from the second tap on) is sent;
// - each move: continueTrackingWithTouch while tracking (its answer decides whether tracking goes on), then the
//   highlight follows whether the touch is inside (pointInside), with DragInside or DragOutside and, on a change,
//   DragEnter or DragExit;
// - the end: endTrackingWithTouch while tracking, then the highlight goes and TouchUpInside or TouchUpOutside is
//   sent; cancellation: cancelTrackingWithEvent while tracking, the highlight goes and TouchCancel is sent.
// isTracking() is false after the end or cancellation whatever the overrides do; during their calls it still holds.
class Control : public View {
public:
    explicit Control(const Rect& frame = {});

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool);
    // The flags as ControlState bits.
    virtual uint64_t state() const;

    bool isTracking() const { return m_tracking; }
    // Whether the tracked touch was inside at its last step.
    bool isTouchInside() const { return m_touchInside; }
    virtual bool beginTrackingWithTouch(Touch&, const Event&) { return true; }
    virtual bool continueTrackingWithTouch(Touch&, const Event&) { return true; }
    virtual void endTrackingWithTouch(Touch&, const Event&) { }
    virtual void cancelTrackingWithEvent(const Event&) { }

    // Target-action. A target is held weakly; an action is a selector with no argument, one (the control) or two
    // (the control and the event). Adding a target and action again adds the events to its entry; entries keep
    // the order they were first added in. A null target sends the action along the responder chain.
    void addTarget(const ObjectRef& target, const String& action, uint64_t controlEvents);
    // Takes the events out of the matching entries (a null target matches every target, a null action every
    // action); an entry left with no events goes.
    void removeTarget(const Object* target, const String& action, uint64_t controlEvents);
    // Each target once, in the order of its first entry; gone targets are left out.
    std::vector<ObjectRef> allTargets() const;
    uint64_t allControlEvents() const;
    // The target's actions for any of the events, in entry order; empty when it has none.
    std::vector<String> actionsForTarget(const Object* target, uint64_t controlEvents) const;
    // Through Application::sendAction; a subclass can look at or hold back each action.
    virtual void sendAction(const String& action, const ObjectRef& target, const Event*);
    // Sends, in entry order, every action registered for any of the events.
    void sendActionsForControlEvents(uint64_t controlEvents, const Event* = nullptr);

    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;

    // Also "enabled", "selected", "highlighted" and "tracking".
    Value valueForKey(const String& key) const override;
    String className() const override { return "Control"; }

private:
    struct TargetAction {
        std::weak_ptr<Object> target;
        bool hasTarget { false };
        String action;
        uint64_t events { 0 };
    };
    std::shared_ptr<Touch> trackedTouch(const TouchSet&) const;
    // The touches among these that the control hands on; finishing ones are forgotten.
    TouchSet handedOn(const TouchSet&, bool finishing);
    void finishTracking();

    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_touchInside { false };
    std::shared_ptr<Touch> m_touch;
    TouchSet m_handedOn;
    std::vector<TargetAction> m_targetActions;
};

} // namespace pf
