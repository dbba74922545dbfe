#pragma once

#include "framework/Bookshelf/GVBookshelfImageConfiguration.h"
#include "framework/Bookshelf/GVLibraryBooksDataSource.h"
#include "framework/Bookshelf/GVLibraryBooksViewController.h"
#include "framework/Bookshelf/GVLibraryBooksViewControllerDelegate.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/Views/GVToolbar.h"
#include "platform/notifications/Notification.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

// The user's choice of item controller (0 shelf, 1 list), in the standard user defaults.
extern const char* const GVLibraryViewControllerObjectViewTypeKey;
extern const int32_t GVLibraryCenterToolbarItemWidth; // 250
extern const int32_t GVLibraryCenterToolbarItem_EditingWidth; // 560
extern const int32_t GVLibraryCenterToolbarItem_NonEditingWidth; // 700

// The library screen: a top toolbar over a content area that shows the bookshelf grid or the list, whichever the
// user chose last (kept in user defaults across launches). The search text survives a switch of item controller;
// edit mode keeps the set of selected items; appearance, rotation and cover queries go on to the item controller on
// screen, which is always the data source's delegate. A context save on any thread refreshes the toolbar on the main
// thread. Main thread only otherwise.
class GVLibraryViewController : public GVViewController, public GVLibraryBooksViewControllerDelegate {
public:
    using ObjectSet = std::set<pf::ManagedObjectRef>;

    static constexpr int64_t shelfViewType = 0;
    static constexpr int64_t listViewType = 1;
    static constexpr double viewSwitchItemWidth = 81;
    static constexpr double doneAndEditItemWidth = 54;
    static constexpr uint64_t toolbarShadowColor = 0x983508;

    // A container whose item controllers show the given data source (a host's; none by default). It observes every
    // context's did-save notification from the start.
    template <typename T = GVLibraryViewController, typename... Arguments>
    static std::shared_ptr<T> create(Arguments&&... arguments)
    {
        auto controller = std::make_shared<T>(std::forward<Arguments>(arguments)...);
        static_cast<GVLibraryViewController&>(*controller).observeNotifications();
        return controller;
    }
    explicit GVLibraryViewController(std::shared_ptr<GVLibraryBooksDataSource> = nullptr);
    ~GVLibraryViewController() override;
    // Registers the default view type once.
    static void initializeClass();

    // Life and view.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override;
    void viewWillTransitionToSize(pf::Size, pf::TransitionCoordinator&) override;
    void applicationWillResignActive(const pf::Notification&);
    // From any thread: the toolbar update is queued on the main thread, not waited for.
    void managedObjectContextDidSave(const pf::Notification&);
    void releaseViews() override;

    // View type. A stored value other than shelf or list reads as the shelf.
    int64_t viewType() const;
    // Anything but shelf or list is ignored.
    void setViewType(int64_t);
    void toggleViewType(const pf::ObjectRef& sender);
    void viewSwitchPressed(const pf::ObjectRef& sender);
    // Null for anything but shelf or list.
    std::shared_ptr<GVLibraryBooksViewController> viewControllerForViewType(int64_t);
    // Made once, with the container as delegate, its data source and its theme.
    std::shared_ptr<GVLibraryBooksViewController> listViewController();
    std::shared_ptr<GVLibraryBooksViewController> shelfViewController();
    const std::shared_ptr<GVLibraryBooksViewController>& topViewController() const { return m_topViewController; }
    void setTopViewController(const std::shared_ptr<GVLibraryBooksViewController>&);
    void _updateViewTypeSwitch();
    virtual void updateSwitchForViewType() { }

    // Editing and selection.
    void setEditing(bool editing, bool animated) override;
    bool shouldShowEditingControls() const;
    void editButtonPressed(const pf::ObjectRef& sender);
    void doneButtonPressed(const pf::ObjectRef& sender);
    void deleteButtonPressed(const pf::ObjectRef& sender);
    void selectAllButtonPressed(const pf::ObjectRef& sender);
    void deselectAllButtonPressed(const pf::ObjectRef& sender);
    ObjectSet& bookEditingSet();
    bool isBookSelected(const pf::ManagedObjectRef&) const;
    void toggleBookEditing(const pf::ManagedObjectRef&);
    void clearBookEditingSet() { m_bookEditingSet.reset(); }
    bool isEveryBookSelected();
    // A copy; std::nullopt when nothing is selected.
    std::optional<ObjectSet> bookDeletingSubset() const;
    bool anyBooksDeletable() const;
    virtual void deleteObjectsWarning(const ObjectSet&) { }

    // Item controller delegate.
    void libraryBooksViewControllerDidSelectObject(GVLibraryBooksViewController&, const pf::ManagedObjectRef&) override;
    bool libraryBooksViewControllerIsObjectSelected(
        GVLibraryBooksViewController&, const pf::ManagedObjectRef& object) override
    {
        return isBookSelected(object);
    }
    void libraryBooksViewControllerWasSwiped(GVLibraryBooksViewController&, uint64_t) override { }
    void libraryBooksViewControllerSearchTextDidChange(GVLibraryBooksViewController&, const pf::String&) override;
    void libraryBooksViewControllerDidMoveItemAtIndexPathToIndexPath(
        GVLibraryBooksViewController&, const pf::IndexPath&, const pf::IndexPath&) override
    {
    }
    virtual bool _canOpenBook(const pf::ManagedObjectRef&) { return true; }

    // Cover queries of the item controller on screen; empty answers without one.
    std::shared_ptr<pf::Image> coverImageForObject(const pf::ManagedObjectRef&);
    pf::Rect coverRectForObject(const pf::ManagedObjectRef&);
    pf::Rect coverRectForObject(const pf::ManagedObjectRef&, bool* generic);
    pf::Rect shadowRectForObject(const pf::ManagedObjectRef&);
    void setEmptySpot(bool empty, const pf::ManagedObjectRef&);
    void scrollToMakeObjectVisible(const pf::ManagedObjectRef&);

    // Toolbar.
    virtual bool wantsToolbar() const { return true; }
    virtual bool wantsBackdropView() const { return false; }
    // 3 (attached to the top) for the container's toolbar, else 0.
    int64_t positionForBar(const pf::View* bar) const;
    void _updateFrames();
    void _updateToolbarItems(bool animated);
    virtual void _updateEditingToolbarItems(bool animated) { }
    void _updateNonEditingToolbarItems(bool animated);
    void _updateTopBarWithLeftItems(
        GVBarButtonItems left, std::shared_ptr<pf::View> titleView, GVBarButtonItems right, bool animated);
    void _updateToolbarShadowForViewType();
    void _updateForLibraryLoadChange();
    virtual std::shared_ptr<pf::BarButtonItem> _storeBarButtonItem() { return nullptr; }
    std::shared_ptr<pf::BarButtonItem> _viewTypeBarButtonItem();
    std::shared_ptr<pf::BarButtonItem> _doneBarButtonItem();
    std::shared_ptr<pf::BarButtonItem> _editBarButtonItem();
    // Enabled exactly when something is selected, at every request.
    std::shared_ptr<pf::BarButtonItem> _deleteBarButtonItem();
    // A spinning indicator on the button artwork, in the edit item's place.
    std::shared_ptr<pf::BarButtonItem> _loadingBarButtonItem();
    pf::String _titleBarText() const;
    pf::String _searchTitleBarText() const;
    // Null on a phone.
    pf::String _editModeTitleBarText();
    std::shared_ptr<pf::Label> _appTitleLabel();
    std::shared_ptr<pf::BarButtonItem> _searchBarItem();
    // Raises "topViewController is nil" without an item controller. On a phone the search item takes what the
    // other items leave of the root's width, never less than 0.
    GVBarButtonItems _embeddedToolbarItems();

    // Hooks a specialisation fills.
    virtual void setMoc(const pf::ManagedObjectContextRef&) { }
    virtual pf::PredicateRef currentPredicate() { return nullptr; }
    virtual void storeButtonPressed(const pf::ObjectRef&) { }
    virtual void moveButtonPressed(const pf::ObjectRef&) { }
    virtual void _setDoneLaunching() { }

    const std::shared_ptr<GVToolbar>& toolbar() const { return m_toolbar; }
    void setToolbar(std::shared_ptr<GVToolbar> toolbar) { m_toolbar = std::move(toolbar); }
    const std::shared_ptr<pf::View>& contentView() const { return m_contentView; }
    void setContentView(std::shared_ptr<pf::View> view) { m_contentView = std::move(view); }
    const pf::ManagedObjectContextRef& moc() const { return m_moc; }
    const std::shared_ptr<GVLibraryBooksDataSource>& dataSource() const { return m_dataSource; }
    const pf::String& searchText() const { return m_searchText; }
    void setSearchText(const pf::String& text) { m_searchText = text; }
    const std::shared_ptr<pf::SegmentedControl>& viewTypeSwitch() const { return m_viewTypeSwitch; }
    // The shelf artwork a host gives; the bookshelf controller takes it when it is made.
    const std::shared_ptr<GVBookshelfImageConfiguration>& bookshelfImageConfiguration() const
    {
        return m_bookshelfImageConfiguration;
    }
    void setBookshelfImageConfiguration(std::shared_ptr<GVBookshelfImageConfiguration> configuration)
    {
        m_bookshelfImageConfiguration = std::move(configuration);
    }

    pf::String className() const override { return "GVLibraryViewController"; }

protected:
    // The item controllers, made on first request; a specialisation may make its own.
    virtual std::shared_ptr<GVLibraryBooksViewController> makeListViewController();
    // Given the container's shelf image configuration.
    virtual std::shared_ptr<GVLibraryBooksViewController> makeShelfViewController();

private:
    class EditingObserver;
    std::shared_ptr<GVLibraryViewController> self()
    {
        return std::static_pointer_cast<GVLibraryViewController>(shared_from_this());
    }
    void observeNotifications();
    static void queueToolbarUpdate(std::weak_ptr<pf::Object>);
    // The container's theme, else a default one: the item looks read no theme value.
    GVTheme& styler();
    // A bordered item titled from the strings table, sending the action to the container.
    std::shared_ptr<pf::BarButtonItem> titledItem(
        const char* titleKey, const char* action, double width, void (GVTheme::*stylize)(pf::BarButtonItem&));
    void wire(GVLibraryBooksViewController&);
    void topControllerEditingChanged(GVLibraryBooksViewController&);

    pf::ManagedObjectContextRef m_moc;
    std::shared_ptr<pf::View> m_contentView;
    std::shared_ptr<pf::BarButtonItem> m_storeBarButtonItem;
    std::shared_ptr<pf::Label> m_appTitleLabel;
    std::shared_ptr<pf::BarButtonItem> m_deleteBarButtonItem;
    std::shared_ptr<pf::BarButtonItem> m_doneBarButtonItem;
    std::shared_ptr<pf::BarButtonItem> m_editBarButtonItem;
    std::shared_ptr<pf::BarButtonItem> m_loadingBarButtonItem;
    std::shared_ptr<pf::BarButtonItem> m_viewTypeBarButtonItem;
    std::shared_ptr<pf::SegmentedControl> m_viewTypeSwitch;
    std::shared_ptr<GVLibraryBooksViewController> m_topViewController;
    std::shared_ptr<GVLibraryBooksViewController> m_bookListController;
    std::shared_ptr<GVLibraryBooksViewController> m_bookshelfController;
    std::unique_ptr<ObjectSet> m_bookEditingSet;
    std::shared_ptr<GVLibraryBooksDataSource> m_dataSource;
    pf::String m_searchText;
    std::shared_ptr<GVToolbar> m_toolbar;
    std::shared_ptr<pf::View> m_backdropView;
    std::shared_ptr<EditingObserver> m_editingObserver;
    std::shared_ptr<GVBookshelfImageConfiguration> m_bookshelfImageConfiguration;
};
