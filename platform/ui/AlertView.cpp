/*
 * Keeps alerts as entries in one process-wide record instead of drawing them. Showing an alert
 * adds it to a list of visible ones and to a longer-lived history; a dismissal takes it off the
 * visible list and then calls the delegate. The record's mutex guards both lists, and readers get
 * copies. Showing and dismissing need the alert to be owned by a shared pointer.
 */
#include "platform/ui/AlertView.h"

#include "platform/dispatch/Testing.h"

#include <algorithm>

namespace pf {

namespace {

    // Both lists own their alerts, so a shown alert outlives its caller's pointer until it leaves
    // both, which for the history means a reset.
    struct AlertRecord {
        std::mutex mutex;
        std::vector<std::shared_ptr<AlertView>> visible;
        std::vector<std::shared_ptr<AlertView>> shown;
    };

    AlertRecord& alertRecord()
    {
        static AlertRecord record;
        return record;
    }

} // namespace

AlertView::AlertView(const String& title, const String& message, const std::shared_ptr<AlertViewDelegate>& delegate,
    const String& cancelButtonTitle, std::vector<String> otherButtonTitles)
    : m_title(title)
    , m_message(message)
    , m_delegate(delegate)
{
    // A null title adds no button and leaves the cancel index at -1, so the other buttons then
    // start at 0 instead of 1.
    if (!cancelButtonTitle.isNull()) {
        m_cancelButtonIndex = 0;
        m_buttonTitles.push_back(cancelButtonTitle);
    }
    for (auto& buttonTitle : otherButtonTitles)
        m_buttonTitles.push_back(std::move(buttonTitle));
}

String AlertView::buttonTitleAtIndex(int64_t index) const
{
    if (index < 0 || index >= numberOfButtons())
        return String();
    return m_buttonTitles[static_cast<size_t>(index)];
}

bool AlertView::isVisible() const
{
    auto& record = alertRecord();
    std::lock_guard lock(record.mutex);
    return std::any_of(
        record.visible.begin(), record.visible.end(), [this](auto& alert) { return alert.get() == this; });
}

void AlertView::show()
{
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    auto& record = alertRecord();
    std::lock_guard lock(record.mutex);
    // Showing a visible alert again does nothing, but after a dismissal it counts as new and
    // enters the history a second time.
    if (std::find(record.visible.begin(), record.visible.end(), self) != record.visible.end())
        return;
    record.visible.push_back(self);
    record.shown.push_back(self);
}

void AlertView::dismissWithClickedButtonIndex(int64_t buttonIndex)
{
    if (buttonIndex < 0 || buttonIndex >= numberOfButtons())
        return;
    // Keeps the alert alive while its delegate lets go of it.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    {
        auto& record = alertRecord();
        std::lock_guard lock(record.mutex);
        auto found = std::find(record.visible.begin(), record.visible.end(), self);
        if (found == record.visible.end())
            return;
        record.visible.erase(found);
    }
    // Runs after the lock is released: the mutex is not recursive, and the delegate may show
    // another alert or ask for the visible ones.
    if (auto target = delegate())
        target->alertViewClickedButtonAtIndex(*this, buttonIndex);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    auto& record = alertRecord();
    std::lock_guard lock(record.mutex);
    return record.visible;
}

std::vector<std::shared_ptr<AlertView>> AlertView::shownAlerts()
{
    auto& record = alertRecord();
    std::lock_guard lock(record.mutex);
    return record.shown;
}

void AlertView::resetRecord()
{
    auto& record = alertRecord();
    std::lock_guard lock(record.mutex);
    record.visible.clear();
    record.shown.clear();
}

} // namespace pf
