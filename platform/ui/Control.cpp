#include "platform/ui/Control.h"

namespace pf {

Control::Control(const Rect& frame)
    : View(frame)
{
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

uint64_t Control::state() const
{
    uint64_t state = ControlStateNormal;
    if (m_highlighted)
        state |= ControlStateHighlighted;
    if (!m_enabled)
        state |= ControlStateDisabled;
    if (m_selected)
        state |= ControlStateSelected;
    return state;
}

} // namespace pf
