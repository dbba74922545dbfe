#pragma once

#include "framework/AV/Views/GVSubtitlesViewControllerDelegate.h"
#include "platform/av/MediaSelectionGroup.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

// A grouped table from which the user picks one option of a selection group, or "Off" in the first row; the
// chosen row carries a check mark. Only Done reports to the delegate (a cancel when a non-nil original option is
// still the one chosen, else the choice); the controller never dismisses itself. Over a backdrop container the
// view and the table are left clear so that the backdrop shows through. Main thread only.
class GVSubtitlesViewController : public pf::ViewController,
                                  public pf::TableViewDataSource,
                                  public pf::TableViewDelegate {
public:
    static std::shared_ptr<GVSubtitlesViewController> create(
        std::shared_ptr<pf::MediaSelectionGroup>, std::shared_ptr<pf::MediaSelectionOption> selectionOption);
    GVSubtitlesViewController(
        std::shared_ptr<pf::MediaSelectionGroup>, std::shared_ptr<pf::MediaSelectionOption> selectionOption);

    std::shared_ptr<GVSubtitlesViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GVSubtitlesViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<pf::MediaSelectionGroup>& selectionGroup() const { return m_selectionGroup; }
    void setSelectionGroup(std::shared_ptr<pf::MediaSelectionGroup> group) { m_selectionGroup = std::move(group); }
    const std::shared_ptr<pf::MediaSelectionOption>& originalSelectionOption() const
    {
        return m_originalSelectionOption;
    }
    void setOriginalSelectionOption(std::shared_ptr<pf::MediaSelectionOption> option)
    {
        m_originalSelectionOption = std::move(option);
    }
    const std::shared_ptr<pf::MediaSelectionOption>& selectedSelectionOption() const
    {
        return m_selectedSelectionOption;
    }
    void setSelectedSelectionOption(std::shared_ptr<pf::MediaSelectionOption> option)
    {
        m_selectedSelectionOption = std::move(option);
    }
    const std::shared_ptr<pf::TableView>& tableView() const { return m_tableView; }
    void setTableView(std::shared_ptr<pf::TableView> table) { m_tableView = std::move(table); }
    // What a navigation bar shows for the chooser: its title and the Done item. Made on first use.
    const std::shared_ptr<pf::NavigationItem>& navigationItem();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int64_t numberOfRowsInSection(pf::TableView&, int64_t section) override;
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override;
    void didSelectRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override;
    // Null for the "Off" row and for rows past the group's options.
    std::shared_ptr<pf::MediaSelectionOption> selectionOptionAtIndexPath(const pf::IndexPath&) const;

    void _doneButtonTapped();
    void _cancelButtonTapped();

    pf::String className() const override { return "GVSubtitlesViewController"; }

private:
    void updateCheckmark(pf::TableViewCell&, const pf::IndexPath&) const;

    std::weak_ptr<GVSubtitlesViewControllerDelegate> m_delegate;
    std::shared_ptr<pf::MediaSelectionGroup> m_selectionGroup;
    std::shared_ptr<pf::MediaSelectionOption> m_originalSelectionOption;
    std::shared_ptr<pf::MediaSelectionOption> m_selectedSelectionOption;
    std::shared_ptr<pf::TableView> m_tableView;
    std::shared_ptr<pf::NavigationItem> m_navigationItem;
};
