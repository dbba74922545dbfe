#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

// A plain table-view controller: it makes its table (or takes it from its nib), serves it as an empty data source
// and as its delegate, reloads it or clears its selection before it comes on screen and flashes its scroll
// indicators after. Main thread only.
class GVTableViewController : public pf::ViewController, public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    static std::shared_ptr<GVTableViewController> create(pf::TableViewStyle style = pf::TableViewStyle::Plain)
    {
        return std::make_shared<GVTableViewController>(style);
    }
    explicit GVTableViewController(
        pf::TableViewStyle style = pf::TableViewStyle::Plain, const pf::String& nibName = {});

    pf::TableViewStyle tableViewStyle() const { return m_tableViewStyle; }
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }
    const std::shared_ptr<pf::TableView>& tableView() const { return m_tableView; }
    // The nib's outlet.
    void setTableView(std::shared_ptr<pf::TableView> table) { m_tableView = std::move(table); }

    // Without a nib, a table of the screen's application frame; with one, the nib's table, which must come with it.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    int64_t numberOfRowsInSection(pf::TableView&, int64_t) override { return 0; }
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override
    {
        return nullptr;
    }

    pf::String className() const override { return "GVTableViewController"; }

private:
    pf::TableViewStyle m_tableViewStyle;
    std::shared_ptr<pf::TableView> m_tableView;
    bool m_clearsSelectionOnViewWillAppear { false };
};
