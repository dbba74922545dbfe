#include "framework/Utilities/GVApplication.h"

#include "platform/foundation/Date.h"

void GVApplication::sendEvent(const pf::Event& event)
{
    m_lastEventDate = pf::Date::now().timeIntervalSinceReferenceDate();
    pf::Application::sendEvent(event);
}
