/*
 * Checks that an alert view reports one click for one showing, and how it numbers its buttons.
 * Visible and shown alerts are kept in a record shared by all alerts, so the first test clears it
 * at both ends.
 */
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

class RecordingDelegate : public AlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(AlertView&, int64_t index) override { clicks.push_back(index); }
    std::vector<int64_t> clicks;
};

TEST(AlertView, ShownAlertsAreVisibleUntilATapDismissesThem)
{
    AlertView::resetRecord();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto alert = std::make_shared<AlertView>("Title", "Message", delegate, "Cancel", std::vector<String> { "OK" });
    // The cancel button comes first when there is one, so "OK" is at index 1; without one, the
    // other titles start at 0.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), String("OK"));
    EXPECT_TRUE(alert->buttonTitleAtIndex(2).isNull());

    alert->dismissWithClickedButtonIndex(1); // not shown yet: ignored
    alert->show();
    // A second show of a visible alert adds no entry, so the visible and the shown lists both hold
    // one.
    alert->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_TRUE(alert->isVisible());
    alert->dismissWithClickedButtonIndex(5); // no such button
    alert->dismissWithClickedButtonIndex(1);
    alert->dismissWithClickedButtonIndex(0); // gone already
    EXPECT_EQ(delegate->clicks, std::vector<int64_t> { 1 });
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(AlertView::shownAlerts().size(), 1u);
    AlertView::resetRecord();
}

TEST(AlertView, WithoutCancelButton)
{
    auto alert = std::make_shared<AlertView>("T", "M", nullptr, String(), std::vector<String> { "A", "B" });
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), String("A"));
}

} // namespace
