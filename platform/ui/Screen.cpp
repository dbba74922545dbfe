#include "platform/ui/Screen.h"

#include "platform/device/Device.h"

namespace pf {

std::shared_ptr<Screen> Screen::mainScreen()
{
    static const auto screen = std::make_shared<Screen>();
    return screen;
}

Rect Screen::bounds() const
{
    ScreenFacts facts = Device::current().mainScreen();
    return Rect(0, 0, facts.boundsWidth, facts.boundsHeight);
}

double Screen::scale() const
{
    ScreenFacts facts = Device::current().mainScreen();
    return facts.hasScale && facts.scale > 0 ? facts.scale : 1;
}

} // namespace pf
