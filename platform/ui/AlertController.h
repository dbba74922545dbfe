#pragma once

#include "platform/ui/AlertAction.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace pf {

enum class AlertControllerStyle : int64_t { ActionSheet = 0 };

// An action sheet: an optional title and message, a content controller's view above the actions, and the actions,
// the cancel ones in a group of their own at the bottom. It presents over the full screen by default (the presenter
// stays on screen) and slides up from the bottom; as a popover it shows the same sheet. A tap on an action dismisses
// the sheet, animated, and runs the action's handler once the dismissal is over. Main thread only.
class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> create(
        const String& title, const String& message, AlertControllerStyle = AlertControllerStyle::ActionSheet);
    AlertController(const String& title, const String& message, AlertControllerStyle);

    const String& message() const { return m_message; }
    void setMessage(const String& message) { m_message = message; }
    AlertControllerStyle preferredStyle() const { return m_style; }

    // In the order added; the sheet shows them in that order within their group.
    void addAction(const std::shared_ptr<AlertAction>&);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }

    // Shown above the actions as a child controller, as tall as the sheet's preferred content height (when one is
    // set), else its own preferred height.
    const std::shared_ptr<ViewController>& contentViewController() const { return m_content; }
    void setContentViewController(const std::shared_ptr<ViewController>&);

    // What a tap on the action's row does. Ignored for an action that is not the sheet's, and while an earlier
    // pick is still dismissing the sheet. A sheet that nobody presents runs the handler at once.
    void pickAction(const std::shared_ptr<AlertAction>&);

    // The row of an action while the view is loaded, else null.
    std::shared_ptr<View> viewForAction(const AlertAction&) const;

    void loadView() override;
    void viewWillLayoutSubviews() override;

    String className() const override { return "AlertController"; }

private:
    void rebuildSheet();
    double contentHeight() const;

    String m_message;
    AlertControllerStyle m_style;
    std::vector<std::shared_ptr<AlertAction>> m_actions;
    std::shared_ptr<ViewController> m_content;
    bool m_picking { false };
    std::shared_ptr<View> m_header;
    std::shared_ptr<View> m_mainGroup;
    std::shared_ptr<View> m_cancelGroup;
    std::vector<std::pair<const AlertAction*, std::shared_ptr<View>>> m_rows;
};

namespace testing {

    // Taps the row of the action titled `title` through the touch driver, as a user would, and runs the main queue
    // on the clock until the sheet has been dismissed and the handler ran (up to 5 virtual seconds). Answers
    // whether a shown row of that title was tapped and the sheet went away. The sheet must be shown in a window.
    bool tapAlertAction(AlertController&, const String& title);

} // namespace testing

} // namespace pf
