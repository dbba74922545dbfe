#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <vector>

namespace pf {

class Event;
class Touch;
class Window;

// An object in the chain that events and actions travel along: a view hands on to its view controller, if it is
// one's view, else to its superview; a window to the application. The first responder is kept per window: becoming
// it first asks the current one to resign, and either side may refuse. Main thread only.
class Responder : public Object {
public:
    // Null at the end of the chain.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() { return true; }
    // False when this responder cannot become first responder, has no window to become it in, or the current first
    // responder refuses to resign. True when it already is.
    virtual bool becomeFirstResponder();
    // False when this responder refuses (canResignFirstResponder); otherwise it stops being first responder, if it
    // was, and answers true.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // The four phases of the touches a responder keeps. The window sends each phase to the view the touches
    // belong to; a responder that does not handle a phase hands it to its next responder, which is what these
    // bodies do.
    virtual void touchesBegan(const std::vector<std::shared_ptr<Touch>>&, const Event&);
    virtual void touchesMoved(const std::vector<std::shared_ptr<Touch>>&, const Event&);
    virtual void touchesEnded(const std::vector<std::shared_ptr<Touch>>&, const Event&);
    virtual void touchesCancelled(const std::vector<std::shared_ptr<Touch>>&, const Event&);

protected:
    // Hooks around the change, for responders that edit text: asked once canBecomeFirstResponder has agreed and a
    // window is there (false refuses without asking the current first responder), and told after the change.
    virtual bool shouldBecomeFirstResponder() { return true; }
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }
    // The window whose first responder this would be; none means it cannot be one. Views answer their window.
    virtual std::shared_ptr<Window> firstResponderWindow() const { return nullptr; }
};

} // namespace pf
