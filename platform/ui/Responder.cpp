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
    if (!window)
        return false;
    if (auto current = window->firstResponder(); current && !current->resignFirstResponder())
        return false;
    window->setFirstResponder(std::static_pointer_cast<Responder>(shared_from_this()));
    return true;
}

bool Responder::resignFirstResponder()
{
    if (!canResignFirstResponder())
        return false;
    if (auto window = firstResponderWindow(); window && window->firstResponder().get() == this)
        window->setFirstResponder(nullptr);
    return true;
}

} // namespace pf
