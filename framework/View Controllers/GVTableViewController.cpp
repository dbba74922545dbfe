/*
 * Sets up the table on load and keeps it in step with the controller's appearance and editing
 * state. The controller must be owned by a shared_ptr before loadView runs, because it hands
 * itself to the table.
 */
#include "framework/View Controllers/GVTableViewController.h"

#include "platform/foundation/Exception.h"
#include "platform/ui/Screen.h"

GVTableViewController::GVTableViewController(pf::TableViewStyle style, const pf::String& nibName)
    : pf::ViewController(nibName)
    , m_tableViewStyle(style)
{
}

void GVTableViewController::loadView()
{
    auto self = std::static_pointer_cast<GVTableViewController>(shared_from_this());
    if (nibName().isEmpty()) {
        auto table = pf::TableView::create(pf::Screen::mainScreen()->applicationFrame(), m_tableViewStyle);
        table->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
        table->setDataSource(self);
        table->setDelegate(self);
        // The table is both the outlet and the controller's whole view.
        m_tableView = table;
        setView(table);
        return;
    }
    pf::ViewController::loadView();
    // Loading the nib is expected to call setTableView; a nib without that outlet cannot be used.
    if (!m_tableView) {
        pf::String method = "-[TableViewController loadView]";
        throw pf::Exception(pf::InternalInconsistencyException,
            method + " loaded the \"" + nibName() + "\" nib but didn't get a TableView.");
    }
    m_tableView->setDelegate(self);
    // A data source connected in the nib wins, while the delegate is replaced regardless.
    if (!m_tableView->dataSource())
        m_tableView->setDataSource(self);
}

void GVTableViewController::viewWillAppear(bool animated)
{
    pf::ViewController::viewWillAppear(animated);
    if (!m_tableView)
        return;
    // No sections means nothing is loaded yet, so the table is filled and there is no selection to
    // clear.
    if (m_tableView->numberOfSections() == 0)
        m_tableView->reloadData();
    else if (m_clearsSelectionOnViewWillAppear) {
        if (auto selected = m_tableView->indexPathForSelectedRow())
            m_tableView->deselectRowAtIndexPath(*selected, animated);
    }
}

void GVTableViewController::viewDidAppear(bool animated)
{
    pf::ViewController::viewDidAppear(animated);
    if (m_tableView)
        m_tableView->flashScrollIndicators();
}

void GVTableViewController::setEditing(bool editing, bool animated)
{
    pf::ViewController::setEditing(editing, animated);
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
}
