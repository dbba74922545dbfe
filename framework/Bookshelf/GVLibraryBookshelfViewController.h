#pragma once

#include "framework/Bookshelf/GVBookshelfBackgroundView.h"
#include "framework/Bookshelf/GVBookshelfImageConfiguration.h"
#include "framework/Bookshelf/GVGridView.h"
#include "framework/Bookshelf/GVGridViewDataSource.h"
#include "framework/Bookshelf/GVGridViewDelegate.h"
#include "framework/Bookshelf/GVLibraryBooksViewController.h"
#include "framework/Views/GVSearchField.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The library's items as cells on shelves: a grid over a shelf background that follows the grid's scrolling and
// rotation, data-source changes turned into batched grid updates, reordering by touch-and-hold while no search is
// active, and a search field in the embedded toolbar. The shelf image configuration must be set before the view
// loads. Main thread only.
class GVLibraryBookshelfViewController : public GVLibraryBooksViewController,
                                         public GVGridViewDelegate,
                                         public GVGridViewDataSource,
                                         public pf::TextFieldDelegate {
public:
    // 192 points on a tablet, 139 on a phone.
    static double defaultShelfHeight();

    // init and initWithNibName:bundle: use the default shelf height.
    static std::shared_ptr<GVLibraryBookshelfViewController> create();
    static std::shared_ptr<GVLibraryBookshelfViewController> create(double shelfHeight);
    static std::shared_ptr<GVLibraryBookshelfViewController> create(const pf::String& nibName, double shelfHeight);
    explicit GVLibraryBookshelfViewController(double shelfHeight, const pf::String& nibName = pf::String());
    ~GVLibraryBookshelfViewController() override;
    static void registerClass();

    const std::shared_ptr<GVGridView>& gridView() const { return m_gridView; }
    const std::shared_ptr<GVBookshelfBackgroundView>& background() const { return m_background; }
    double shelfHeight() const { return m_shelfHeight; }
    pf::Size landscapeSize() const { return m_landscapeSize; }
    void setLandscapeSize(pf::Size size) { m_landscapeSize = size; }
    pf::Size portraitSize() const { return m_portraitSize; }
    void setPortraitSize(pf::Size size) { m_portraitSize = size; }
    pf::Size alternateLandscapeSize() const { return m_alternateLandscapeSize; }
    void setAlternateLandscapeSize(pf::Size size) { m_alternateLandscapeSize = size; }
    const std::shared_ptr<GVBookshelfImageConfiguration>& bookshelfImageConfiguration() const
    {
        return m_bookshelfImageConfiguration;
    }
    void setBookshelfImageConfiguration(std::shared_ptr<GVBookshelfImageConfiguration> configuration)
    {
        m_bookshelfImageConfiguration = std::move(configuration);
    }

    // View life.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Keeps the grid's scroll position for the next appearance.
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void didRotateFromInterfaceOrientation(pf::InterfaceOrientation) override;
    void releaseViews() override;

    // Editing and visibility. A change of state is announced once to observers of "editing".
    void setEditing(bool editing, bool animated) override;
    bool isBookFullyVisible(const pf::ManagedObjectRef&) override;
    void scrollToMakeObjectVisible(const pf::ManagedObjectRef&) override;
    void useAlternateLandscapeSize(bool);

    // Toolbar and search.
    // The very same item list changes nothing.
    void setEmbeddedToolbarItems(GVBarButtonItems) override;
    std::shared_ptr<pf::TextField> searchField() override;
    std::optional<bool> textFieldShouldReturn(pf::TextField&) override;
    void scrollViewWillBeginDragging(pf::ScrollView&) override;
    void scrollViewDidScroll(pf::ScrollView&) override;

    // The grid's data source and delegate.
    int64_t numberOfCellsInGridView(GVGridView&) override;
    std::shared_ptr<GVGridViewCell> gridViewCellForIndex(GVGridView&, int64_t index) override;
    std::optional<int64_t> gridViewWillSelectItemAtIndex(GVGridView&, int64_t) override;
    bool gridViewDidSelectItemAtIndex(GVGridView&, int64_t) override;
    std::optional<bool> gridViewCanDeleteCellAtIndex(GVGridView&, int64_t) override { return true; }
    // No reordering while a search text is set.
    std::optional<bool> gridViewCanMoveCellAtIndex(GVGridView&, int64_t) override;
    bool gridViewWillGrabCell(GVGridView&, GVGridViewCell&) override { return true; }
    // Tells the delegate, and expects the data source to report the same reordering back.
    bool gridViewMoveCellAtIndex(GVGridView&, int64_t from, int64_t to) override;

    // The item in section 0 at that index; null past the end.
    pf::ManagedObjectRef assetAtIndex(int64_t index);
    // Empty here; specialisations fill the cell.
    virtual void configureCell(const std::shared_ptr<GVGridViewCell>&, int64_t index) { }
    void repopulateDisplay() override;
    // The swipe recognisers' actions, empty here.
    virtual void leftSwipeGesture(const std::shared_ptr<pf::GestureRecognizer>&) { }
    virtual void rightSwipeGesture(const std::shared_ptr<pf::GestureRecognizer>&) { }

    // The data source's reports, as batched grid updates.
    void dataSourceWillChangeContent(GVLibraryBooksDataSource&) override;
    void dataSourceDidChangeSection(
        GVLibraryBooksDataSource&, uint64_t sectionIndex, GVLibraryBooksChangeType) override;
    void dataSourceDidChangeObject(GVLibraryBooksDataSource&, const pf::ManagedObjectRef&,
        const std::optional<pf::IndexPath>& indexPath, GVLibraryBooksChangeType,
        const std::optional<pf::IndexPath>& newIndexPath) override;
    void dataSourceDidChangeContent(GVLibraryBooksDataSource&) override;

    // The background's offset follows the grid's, less the embedded toolbar above the first shelf.
    void _updateBackground();

    pf::String className() const override { return "GVLibraryBookshelfViewController"; }

protected:
    // coverArtDesiredSize of the controller's own class: the grid's cell size. A specialisation that answers
    // another size from its class operation overrides this to return it.
    virtual pf::Size coverArtDesiredSizeOfClass() const { return coverArtDesiredSize(); }
    // The grid loadView builds.
    virtual std::shared_ptr<GVGridView> makeGridView(const pf::Rect& frame);

private:
    struct Move {
        uint64_t from;
        uint64_t to;
    };
    bool isEchoOfGridMove(const std::vector<Move>&) const;
    // contentOffsetForTop is (0, the toolbar's height), and (0, 0) exactly when there is none: the one way to learn
    // the height without making a toolbar.
    double embeddedToolbarHeightIfAny() const { return contentOffsetForTop().y; }
    std::shared_ptr<GVGridViewCell> makeCell();

    std::shared_ptr<GVGridView> m_gridView;
    double m_shelfHeight;
    pf::Size m_landscapeSize;
    pf::Size m_portraitSize;
    pf::Size m_alternateLandscapeSize;
    std::shared_ptr<GVBookshelfBackgroundView> m_background;
    std::shared_ptr<GVBookshelfImageConfiguration> m_bookshelfImageConfiguration;
    std::shared_ptr<GVSearchField> m_searchField;

    // The reordering the grid made itself and told the delegate about, until the data source reports it back.
    std::optional<Move> m_gridMove;
    // The moves of the batch being reported, and whether it also inserts or deletes.
    std::vector<Move> m_batchMoves;
    bool m_batchInsertsOrDeletes { false };
};
