#pragma once

#include "platform/ui/View.h"

#include <cstdint>

namespace pf {

// The state bits of a control. The bits of ControlStateApplication are free for subclasses to add to state().
enum ControlState : uint64_t {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
    ControlStateApplication = 0xFF0000,
};

// A view with enabled, selected and highlighted flags whose look follows them. The setters are virtual so that a
// subclass can act on every change; each marks the control for display when its flag changes. Main thread only.
class Control : public View {
public:
    explicit Control(const Rect& frame = {});

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool);
    // The flags as ControlState bits.
    virtual uint64_t state() const;

    String className() const override { return "Control"; }

private:
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
};

} // namespace pf
