#pragma once

#include "framework/Bookshelf/GVCollectionChangeParameters.h"
#include "framework/Bookshelf/GVLibraryBooksDataSource.h"
#include "framework/Bookshelf/GVLibraryBooksViewControllerDelegate.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/Views/GVSearchField.h"
#include "framework/Views/GVToolbar.h"
#include "platform/runtime/Class.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <vector>

// The abstract base of the library's item controllers (the bookshelf grid and the list). It holds what both share:
// the data source, whose delegate it makes itself each time it repopulates; the main filter predicate; the search
// text, kept in a search field each subclass builds; an embedded toolbar that scrolls with the content; the saved
// scroll position; the multi-selection switch and the grid's cell class. The cover and layout hooks a host asks
// answer empty here. Subclasses register their class with the runtime under "GVLibraryBooksViewController" so that
// the search field's "searchTextDidChange:" action reaches them. Main thread only.
class GVLibraryBooksViewController : public GVViewController, public GVLibraryBooksDataSourceDelegate {
public:
    static constexpr double embeddedToolbarHeight = 62;

    explicit GVLibraryBooksViewController(const pf::String& nibName = pf::String());
    ~GVLibraryBooksViewController() override;

    std::shared_ptr<GVLibraryBooksViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVLibraryBooksViewControllerDelegate>& delegate) { m_delegate = delegate; }
    const pf::PredicateRef& mainPredicate() const { return m_mainPredicate; }
    // An equal predicate reloads only when the section key path this controller asks for is no longer the data
    // source's; a null predicate is stored without a reload.
    virtual void setMainPredicate(pf::PredicateRef);
    bool isMultiselectEnabled() const { return m_multiselectEnabled; }
    virtual void setMultiselectEnabled(bool enabled) { m_multiselectEnabled = enabled; }
    const std::shared_ptr<GVLibraryBooksDataSource>& dataSource() const { return m_dataSource; }
    void setDataSource(std::shared_ptr<GVLibraryBooksDataSource> dataSource) { m_dataSource = std::move(dataSource); }
    const pf::ClassRef& cellPrototype() const { return m_cellPrototype; }
    // Taken only when it is GVGridViewCell or one of its subclasses.
    void setCellPrototype(const pf::ClassRef&);
    pf::Point oldContentOffset() const { return m_oldContentOffset; }
    void setOldContentOffset(pf::Point offset) { m_oldContentOffset = offset; }
    // Stored for hosts that hide an item during an animation; nothing here reads it.
    const pf::String& hiddenObjectID() const { return m_hiddenObjectID; }
    void setHiddenObjectID(const pf::String& identifier) { m_hiddenObjectID = identifier; }
    // Set by subclasses once a first appearance scrolled the embedded toolbar out of view.
    bool repeatAppearance() const { return m_repeatAppearance; }
    void setRepeatAppearance(bool repeat) { m_repeatAppearance = repeat; }

    std::optional<std::vector<pf::ManagedObjectRef>> allObjects() const;

    // Makes this controller the data source's delegate; subclasses add their reload.
    virtual void repopulateDisplay();
    // The data source reloads first.
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    virtual bool wantsCollectionAnimation() const { return true; }
    virtual bool wantsEmbeddedToolbar() const { return true; }

    // Made on first request while one is wanted: translucent, flexible in width, as wide as the loaded view (else
    // 0) and embeddedToolbarHeight high.
    std::shared_ptr<GVToolbar> embeddedToolbar();
    void setEmbeddedToolbar(std::shared_ptr<GVToolbar> toolbar) { m_embeddedToolbar = std::move(toolbar); }
    const GVBarButtonItems& embeddedToolbarItems() const { return m_embeddedToolbarItems; }
    // Equal items change nothing. Items go to the embedded toolbar (made if needed), which is resized to the view's
    // width and marked for layout; no items (null or empty) drop the toolbar.
    virtual void setEmbeddedToolbarItems(GVBarButtonItems);
    // The scroll position that puts the embedded toolbar just out of view; (0, 0) without one.
    pf::Point contentOffsetForTop() const;

    // Null here; each subclass builds its own field.
    virtual std::shared_ptr<pf::TextField> searchField() { return nullptr; }
    virtual std::shared_ptr<pf::TextField> searchBar() { return nullptr; }
    // Wraps the search field, made on first request.
    std::shared_ptr<pf::BarButtonItem> searchBarItem();
    // Null without a search field.
    pf::String searchText();
    // A text other than the current one goes into the field and searches.
    void setSearchText(const pf::String&);
    void setSearchTextWithoutSearching(const pf::String&);
    // Also the search field's action for every edit: the data source reloads and the display repopulates.
    virtual void searchTextDidChange(const pf::ObjectRef& sender);

    // The concrete screens answer these; null here.
    std::vector<pf::SortDescriptor> sortDescriptorsForDataSource(GVLibraryBooksDataSource&) override { return {}; }
    pf::String sectionNameKeyPathForDataSource(GVLibraryBooksDataSource&) override { return pf::String(); }
    pf::PredicateRef predicateForDataSource(GVLibraryBooksDataSource&) override { return nullptr; }

    // Hooks a host asks where an item's cover is drawn; empty answers here.
    virtual std::shared_ptr<pf::Image> coverImageForObject(const pf::ManagedObjectRef&) { return nullptr; }
    pf::Rect coverRectForObject(const pf::ManagedObjectRef& object) { return coverRectForObject(object, nullptr); }
    // generic, when given, learns whether the rectangle is that of a generic cover.
    virtual pf::Rect coverRectForObject(const pf::ManagedObjectRef&, bool* generic) { return {}; }
    virtual pf::Rect shadowRectForObject(const pf::ManagedObjectRef&) { return {}; }
    virtual std::shared_ptr<pf::Image> borderForObject(const pf::ManagedObjectRef&) { return nullptr; }
    virtual void setEmptySpot(bool empty, const pf::ManagedObjectRef&) { }
    virtual void resetSpotForObject(const pf::ManagedObjectRef&) { }
    virtual bool isBookFullyVisible(const pf::ManagedObjectRef&) { return true; }
    virtual void scrollToMakeObjectVisible(const pf::ManagedObjectRef&) { }
    virtual std::shared_ptr<GVCollectionChangeParameters> collectionChangeParametersForObject(
        const pf::ManagedObjectRef&, bool visibleOnly)
    {
        return nullptr;
    }
    virtual std::optional<std::vector<std::shared_ptr<GVCollectionChangeParameters>>>
    collectionChangeParametersForObjects(const std::vector<pf::ManagedObjectRef>&)
    {
        return std::nullopt;
    }
    // A specialisation answers its grid's cell size.
    static pf::Size coverArtDesiredSize() { return {}; }

    // Drops the embedded toolbar, its items and the search bar item.
    void releaseViews() override;

    pf::String className() const override { return "GVLibraryBooksViewController"; }

protected:
    // A search field with what both item controllers' fields share: no autocorrection or capitalisation, flexible
    // width, the system font at 14, a search return key enabled only with text, the clear button always shown, the
    // localised "Search" placeholder, every edit sent to searchTextDidChange:, and the text aligned right when the
    // first preferred language runs right to left (left otherwise; nothing set without preferred languages).
    std::shared_ptr<GVSearchField> makeSearchField(const pf::Rect&, std::weak_ptr<pf::TextFieldDelegate>);

    std::shared_ptr<GVLibraryBooksViewController> self()
    {
        return std::static_pointer_cast<GVLibraryBooksViewController>(shared_from_this());
    }

private:
    std::weak_ptr<GVLibraryBooksViewControllerDelegate> m_delegate;
    pf::PredicateRef m_mainPredicate;
    GVBarButtonItems m_embeddedToolbarItems;
    std::shared_ptr<GVToolbar> m_embeddedToolbar;
    bool m_repeatAppearance { false };
    std::shared_ptr<pf::BarButtonItem> m_searchBarItem;
    pf::String m_hiddenObjectID;
    bool m_multiselectEnabled { false };
    pf::ClassRef m_cellPrototype;
    std::shared_ptr<GVLibraryBooksDataSource> m_dataSource;
    pf::Point m_oldContentOffset;
};
