/*
 * Sends the item's action through the shared application, where a dead target counts as null.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Application.h"

namespace pf {

bool BarButtonItem::press()
{
    if (m_action.isEmpty())
        return false;
    return Application::sharedApplication()->sendAction(m_action, target(), shared_from_this(), nullptr);
}

} // namespace pf
