#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

#include <memory>
#include <vector>

namespace pf {

class Event;
class View;

// A window's side of gesture recognition, internal to platform/ui: which recognisers follow which touch, which
// touches recognisers have taken from the views, and the end of a touch sequence. The window calls it at each
// phase before the views are told. Main thread only.
class GestureEnvironment {
public:
    // The touch begins on its view: the enabled recognisers of the view and its ancestors follow it, the deepest
    // view's first, each view's in the order they were added.
    void touchBegan(const std::shared_ptr<Touch>&);
    // The recognisers' hooks for the touches of one phase.
    void deliver(TouchPhase, const TouchSet&, const Event&);
    // Of these touches, those the views may still see.
    TouchSet touchesForViews(const TouchSet&) const;
    // The touches ended or were cancelled, for the recognisers and the views alike: nobody follows them any more.
    void touchesFinished(const TouchSet&);
    // The view saw the touch begin; a recogniser taking it later must cancel it there.
    void touchSeenByView(const std::shared_ptr<Touch>&);
    // Called after a phase with no touch left down: cancels what is still going on and resets what finished.
    void sequenceEnded();
    bool isTracking() const { return !m_records.empty(); }

    // For GestureRecognizer::setState.
    // Another recogniser on one of this one's touches has begun, and the two do not recognise together.
    bool isPrevented(const GestureRecognizer&) const;
    // This one has begun or recognised: the others on its touches that are still possible fail, unless they
    // recognise together, and its touches are taken from the views if it cancels touches there.
    void recognized(GestureRecognizer&);
    // The recogniser leaves its view: it follows no touch any more.
    void forget(const GestureRecognizer&);

private:
    struct Record {
        std::shared_ptr<Touch> touch;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool taken { false };
        bool seenByView { false };
    };

    Record* recordOf(const Touch*);
    // Its touches leave the views, if it cancels touches there; those a view has seen are cancelled there.
    void takeTouches(GestureRecognizer&);
    bool shareATouch(const GestureRecognizer&, const GestureRecognizer&) const;
    static bool simultaneous(GestureRecognizer&, GestureRecognizer&);

    std::vector<Record> m_records;
    // Every recogniser of the sequence, in the order it was first given a touch.
    std::vector<std::shared_ptr<GestureRecognizer>> m_participants;
};

} // namespace pf
