/*
 * Builds an alert's choice from its title, style and handler; the action just stores the handler,
 * and AlertController runs it when picked.
 */
#include "platform/ui/AlertAction.h"

namespace pf {

std::shared_ptr<AlertAction> AlertAction::create(
    const String& title, AlertActionStyle style, AlertActionHandler handler)
{
    return std::make_shared<AlertAction>(title, style, std::move(handler));
}

AlertAction::AlertAction(const String& title, AlertActionStyle style, AlertActionHandler handler)
    : m_title(title)
    , m_style(style)
    , m_handler(std::move(handler))
{
}

} // namespace pf
