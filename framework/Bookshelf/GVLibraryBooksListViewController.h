#pragma once

#include "framework/Bookshelf/GVLibraryBooksViewController.h"
#include "framework/Views/GVSearchField.h"
#include "framework/Views/GVToolbar.h"
#include "platform/notifications/Notification.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <memory>

// The library's items as rows of a table, with a sorting toolbar fixed at the bottom, a search field with a
// magnifier icon and the embedded toolbar as the table's header. Data-source changes become faded row and section
// updates; a move the user made is reloaded at the end of its change batch instead, and so is every change of a
// sectioned list. The table keeps clear of the keyboard while automaticallyAdjustsTableViewForKeyboard, and the
// scroll position survives disappearing and rotating. Row cells come from specialisations. Main thread only.
class GVLibraryBooksListViewController : public GVLibraryBooksViewController,
                                         public pf::TableViewDataSource,
                                         public pf::TableViewDelegate,
                                         public pf::TextFieldDelegate {
public:
    static constexpr double searchFieldWidth = 178;
    static constexpr double searchFieldHeight = 31;

    explicit GVLibraryBooksListViewController(const pf::String& nibName = pf::String());
    ~GVLibraryBooksListViewController() override;
    static std::shared_ptr<GVLibraryBooksListViewController> create(const pf::String& nibName = pf::String());

    const std::shared_ptr<pf::TableView>& tableView() const { return m_tableView; }
    void setTableView(std::shared_ptr<pf::TableView> table) { m_tableView = std::move(table); }
    const std::shared_ptr<GVToolbar>& sortingToolbar() const { return m_sortingToolbar; }
    void setSortingToolbar(std::shared_ptr<GVToolbar> toolbar) { m_sortingToolbar = std::move(toolbar); }
    bool automaticallyAdjustsTableViewForKeyboard() const { return m_automaticallyAdjustsTableViewForKeyboard; }
    void setAutomaticallyAdjustsTableViewForKeyboard(bool adjusts)
    {
        m_automaticallyAdjustsTableViewForKeyboard = adjusts;
    }
    // YES only while a move the user made is forwarded to the delegate.
    bool changeIsUserDriven() const { return m_changeIsUserDriven; }

    bool wantsCollectionAnimation() const override { return false; }
    // A specialisation that shows sections answers YES.
    virtual bool isSectioned() const { return false; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    // Observers of "editing" see a change once.
    void setEditing(bool editing, bool animated) override;
    // The data source and the table reload.
    void repopulateDisplay() override;

    std::shared_ptr<pf::TextField> searchField() override;
    void setEmbeddedToolbarItems(GVBarButtonItems) override;
    bool isBookFullyVisible(const pf::ManagedObjectRef&) override;
    void scrollToMakeObjectVisible(const pf::ManagedObjectRef&) override;
    // The item at the path while its row is below the number of all items, else null.
    pf::ManagedObjectRef assetAtIndexPath(const pf::IndexPath&);

    // The keyboard's end frame, in the root view, covers the table's bottom by the height the table's bottom
    // content and indicator insets take; hidden, both are zero.
    void keyboardWillShow(const pf::Notification&);
    void keyboardWillHide(const pf::Notification&);
    // The sorting toolbar at its fitting height along the bottom, the table above it.
    void _updateFrames();

    // Table data source and delegate.
    int64_t numberOfSectionsInTableView(pf::TableView&) override;
    int64_t numberOfRowsInSection(pf::TableView&, int64_t section) override;
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override
    {
        return nullptr;
    }
    pf::String titleForHeaderInSection(pf::TableView&, int64_t) override { return pf::String(""); }
    bool shouldIndentWhileEditingRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override { return false; }
    bool canMoveRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override { return false; }
    void moveRowAtIndexPath(pf::TableView&, const pf::IndexPath& from, const pf::IndexPath& to) override;
    void commitEditingStyle(pf::TableView&, pf::TableViewCellEditingStyle, const pf::IndexPath&) override { }
    std::optional<pf::IndexPath> willSelectRowAtIndexPath(pf::TableView&, const pf::IndexPath& path) override
    {
        return path;
    }
    void didSelectRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override;
    pf::TableViewCellEditingStyle editingStyleForRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override;
    void scrollViewWillBeginDragging(pf::ScrollView&) override;

    std::optional<bool> textFieldShouldReturn(pf::TextField&) override;

    // Data-source delegate.
    void dataSourceWillChangeContent(GVLibraryBooksDataSource&) override;
    void dataSourceDidChangeSection(
        GVLibraryBooksDataSource&, uint64_t sectionIndex, GVLibraryBooksChangeType) override;
    void dataSourceDidChangeObject(GVLibraryBooksDataSource&, const pf::ManagedObjectRef&,
        const std::optional<pf::IndexPath>& indexPath, GVLibraryBooksChangeType,
        const std::optional<pf::IndexPath>& newIndexPath) override;
    void dataSourceDidChangeContent(GVLibraryBooksDataSource&) override;

    // Drops the table, the sorting toolbar and the search field.
    void releaseViews() override;

    pf::String className() const override { return "GVLibraryBooksListViewController"; }

private:
    std::shared_ptr<GVLibraryBooksListViewController> listSelf()
    {
        return std::static_pointer_cast<GVLibraryBooksListViewController>(shared_from_this());
    }
    // A saved y beyond the end of the content comes back to the end (never above 0); then the table takes it.
    void restoreOffset(pf::Point saved);
    void stopObservingKeyboard();

    std::shared_ptr<pf::TableView> m_tableView;
    std::shared_ptr<GVToolbar> m_sortingToolbar;
    bool m_changeIsUserDriven { false };
    bool m_automaticallyAdjustsTableViewForKeyboard { true };
    std::shared_ptr<GVSearchField> m_searchField;
};
