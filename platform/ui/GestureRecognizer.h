#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf {

class Event;
class GestureRecognizer;
class View;

enum class GestureRecognizerState : int64_t {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

// Asked by a recogniser before it leaves the possible state, and when it and another want the same touches. Not
// retained by the recogniser.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // NO makes the recogniser fail instead of beginning or recognising.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    // YES lets the two recognise together; either side's YES is enough.
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
};

// Turns the touches on a view (and on the views below it) into a gesture. The window hands every touch that begins
// on the view or a descendant to the view's recognisers before the view itself sees it, in every phase; a
// subclass reads them in its touch hooks, which see the event's whole set of touches, and moves the state:
// - possible to began (a continuous gesture) or to ended, that is recognised (a discrete one), or to failed;
// - began or changed to changed, ended or cancelled.
// Leaving possible asks the delegate first (a NO fails it), fails if another recogniser on the same touches has
// already begun and the two do not recognise together, and otherwise fails every recogniser on the same touches
// that is still possible and does not recognise together with this one. Began, changed, ended and cancelled send
// the actions. Any other change of state is ignored.
//
// When a recogniser that cancels touches in its view begins or recognises, its touches are taken from the views:
// those that a view has already seen get touchesCancelled, and the views see nothing more of them. When the last
// touch in the window ends, a recogniser still in began or changed is cancelled, and every recogniser that finished
// (ended, cancelled or failed) is reset to possible; one that finishes while no touch is down is reset at once.
// Main thread only.
class GestureRecognizer : public Object {
public:
    GestureRecognizer() = default;
    // A target is held weakly; the action is a selector with no argument or one (the recogniser), performed through
    // the runtime, so the target's class must answer it.
    GestureRecognizer(const ObjectRef& target, const String& action);
    static std::shared_ptr<GestureRecognizer> create(const ObjectRef& target = nullptr, const String& action = {});

    // Adding a target and action that are already there adds nothing.
    virtual void addTarget(const ObjectRef& target, const String& action);
    // Removes the matching pairs; a null target matches every target, a null action every action.
    virtual void removeTarget(const Object* target, const String& action);

    GestureRecognizerState state() const { return m_state; }
    // For subclasses and their owners; see the rules above.
    void setState(GestureRecognizerState);

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& delegate) { m_delegate = delegate; }
    // A disabled recogniser gets no touches; disabling one that has begun cancels it.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; } // YES
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }

    // The view it was added to, or null.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    // The centroid of the touches it follows, in the view's bounds space (null: the window's); where they were last
    // once they have ended.
    Point locationInView(View*) const;
    size_t numberOfTouches() const { return m_touches.size(); }
    Point locationOfTouch(size_t index, View*) const;
    const TouchSet& touches() const { return m_touches; }

    // Subclass hooks. `touches` are the recogniser's touches in that phase; the event holds every touch on the
    // screen. The bodies do nothing.
    virtual void touchesBegan(const TouchSet&, const Event&) { }
    virtual void touchesMoved(const TouchSet&, const Event&) { }
    virtual void touchesEnded(const TouchSet&, const Event&) { }
    virtual void touchesCancelled(const TouchSet&, const Event&) { }
    // Called when the recogniser goes back to possible; subclasses forget their gesture here.
    virtual void reset() { }

    String className() const override { return "GestureRecognizer"; }

private:
    friend class View;
    friend class GestureEnvironment;
    struct TargetAction {
        std::weak_ptr<Object> target;
        String action;
    };

    void setView(const std::shared_ptr<View>& view) { m_view = view; }
    bool mayBegin();
    void sendActions();
    void resetToPossible();
    void addTouches(const TouchSet&);
    void removeTouches(const TouchSet&);

    GestureRecognizerState m_state { GestureRecognizerState::Possible };
    std::vector<TargetAction> m_targets;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::weak_ptr<View> m_view;
    bool m_enabled { true };
    bool m_cancelsTouchesInView { true };
    TouchSet m_touches;
    Point m_lastLocationInWindow;
};

} // namespace pf
