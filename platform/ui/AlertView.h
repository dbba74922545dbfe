#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int64_t buttonIndex) = 0;
};

// A modal alert with a title, a message, a cancel button (index 0 when it has a title) and further buttons after it.
// Headless: show() puts the alert in the list of visible alerts, which tests and the host read; a "tap" is
// dismissWithClickedButtonIndex(), which takes the alert off the list and tells the delegate. Main thread only.
class AlertView : public Object {
public:
    AlertView(const String& title, const String& message, const std::shared_ptr<AlertViewDelegate>& delegate,
        const String& cancelButtonTitle, std::vector<String> otherButtonTitles);

    const String& title() const { return m_title; }
    const String& message() const { return m_message; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    // -1 when the alert has no cancel button.
    int64_t cancelButtonIndex() const { return m_cancelButtonIndex; }
    int64_t numberOfButtons() const { return static_cast<int64_t>(m_buttonTitles.size()); }
    // Null for an index out of range.
    String buttonTitleAtIndex(int64_t) const;
    bool isVisible() const;

    void show();
    // Ignored unless the alert is visible and the index names one of its buttons.
    void dismissWithClickedButtonIndex(int64_t buttonIndex);

    // The alerts shown and not yet dismissed, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    // Every alert ever shown, for tests.
    static std::vector<std::shared_ptr<AlertView>> shownAlerts();
    static void resetRecord();

    String className() const override { return "AlertView"; }

private:
    String m_title;
    String m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    int64_t m_cancelButtonIndex { -1 };
    std::vector<String> m_buttonTitles;
};

} // namespace pf
