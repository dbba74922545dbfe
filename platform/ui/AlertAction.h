#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pf {

enum class AlertActionStyle : int64_t { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction;
using AlertActionHandler = std::function<void(AlertAction&)>;

// One choice of an alert controller: a title, a look, what runs when the user picks it (after the sheet has gone)
// and whether it shows a check mark. Main thread only.
class AlertAction : public Object {
public:
    static std::shared_ptr<AlertAction> create(const String& title, AlertActionStyle, AlertActionHandler = {});
    AlertAction(const String& title, AlertActionStyle, AlertActionHandler);

    const String& title() const { return m_title; }
    AlertActionStyle style() const { return m_style; }
    const AlertActionHandler& handler() const { return m_handler; }
    // The private check mark of a chosen option.
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked) { m_checked = checked; }

    String className() const override { return "AlertAction"; }

private:
    String m_title;
    AlertActionStyle m_style;
    AlertActionHandler m_handler;
    bool m_checked { false };
};

} // namespace pf
