/*
 * Moves first responder status between the objects of a window and passes touch phases up the
 * responder chain. The window stores the current first responder, and both methods here change it
 * through that window, running the did-hooks once the change is made.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Window.h"

namespace pf {

bool Responder::isFirstResponder() const
{
    auto window = firstResponderWindow();
    return window && window->firstResponder().get() == this;
}

bool Responder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    auto window = firstResponderWindow();
    if (!window || !shouldBecomeFirstResponder())
        return false;
    // Asked after this object's own checks, so the current responder is not made to resign for one
    // that would then refuse.
    if (auto current = window->firstResponder(); current && !current->resignFirstResponder())
        return false;
    window->setFirstResponder(std::static_pointer_cast<Responder>(shared_from_this()));
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (!canResignFirstResponder())
        return false;
    if (auto window = firstResponderWindow(); window && window->firstResponder().get() == this) {
        // Cleared before the hook runs, so the hook already finds isFirstResponder() false.
        window->setFirstResponder(nullptr);
        didResignFirstResponder();
    }
    return true;
}

void Responder::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    // With no next responder the touch is dropped silently; the other three phases work alike.
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

} // namespace pf
