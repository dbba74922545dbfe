/*
 * Builds a table and a bottom toolbar, answers the table's questions from the data source and
 * forwards selections and row moves to the delegate. A batch of data-source changes runs from
 * will-change through section and object reports to did-change; isSectioned and
 * m_changeIsUserDriven decide whether it is animated or reloaded, so these callbacks must agree.
 * The scroll position travels through oldContentOffset, saved before disappearing or rotating and
 * put back by restoreOffset once the frames are set. Keyboard observers live from viewDidAppear to
 * viewDidDisappear. The search field is built on first request, independently of the view.
 */
#include "framework/Bookshelf/GVLibraryBooksListViewController.h"

#include "framework/Bookshelf/GVLibraryBooksListView.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/text/Locale.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr auto fade = pf::TableViewRowAnimation::Fade;

} // namespace

GVLibraryBooksListViewController::GVLibraryBooksListViewController(const pf::String& nibName)
    : GVLibraryBooksViewController(nibName)
{
    // Registered under its own name, so that the search field's action finds the base's entry through it.
    static std::once_flag once;
    // call_once keeps later controllers from registering the name again.
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVLibraryBooksListViewController>(
            "GVLibraryBooksListViewController", "GVLibraryBooksViewController");
    });
}

GVLibraryBooksListViewController::~GVLibraryBooksListViewController()
{
    // The observers are filed under this object's address, so they must go before it does, even if
    // viewDidDisappear never ran.
    stopObservingKeyboard();
    // The base destructor cannot reach this class's releaseViews.
    GVLibraryBooksListViewController::releaseViews();
}

std::shared_ptr<GVLibraryBooksListViewController> GVLibraryBooksListViewController::create(const pf::String& nibName)
{
    auto controller = std::make_shared<GVLibraryBooksListViewController>(nibName);
    // initCommon waits until make_shared has finished, because shared_from_this has no owner to
    // share while the constructor runs.
    controller->initCommon();
    return controller;
}

// The sizes given here are provisional; _updateFrames divides the space. The autoresizing masks
// keep that division when the root changes size later: the table stretches, while the toolbar
// keeps its height and stays at the bottom.
void GVLibraryBooksListViewController::loadView()
{
    auto root = GVLibraryBooksListView::create();
    root->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    auto table = pf::TableView::create(root->bounds());
    table->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    table->setDelegate(listSelf());
    table->setDataSource(listSelf());
    table->setAllowsSelectionDuringEditing(true);
    // Items given before the view was loaded had no table to put their toolbar in.
    if (embeddedToolbarItems() && !embeddedToolbarItems()->empty())
        table->setTableHeaderView(embeddedToolbar());
    root->addSubview(table);
    m_tableView = table;

    auto toolbar = GVToolbar::create(table->bounds());
    toolbar->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleTopMargin);
    toolbar->setBottom(true);
    root->addSubview(toolbar);
    m_sortingToolbar = toolbar;

    // The root must be set first, as _updateFrames returns early while no view is loaded.
    setView(root);
    _updateFrames();
}

void GVLibraryBooksListViewController::_updateFrames()
{
    if (!isViewLoaded() || !m_sortingToolbar || !m_tableView)
        return;
    // The toolbar's fitting height decides the split. With root bounds of 320 by 480 at the origin
    // and a toolbar 44 high, the toolbar gets y 436 and the table the 436 points above it.
    m_sortingToolbar->sizeToFit();
    double height = m_sortingToolbar->frame().size.height;
    pf::Rect bounds = view()->bounds();
    m_sortingToolbar->setFrame({ { bounds.origin.x, bounds.size.height - height }, { bounds.size.width, height } });
    m_tableView->setFrame({ bounds.origin, { bounds.size.width, bounds.size.height - height } });
}

void GVLibraryBooksListViewController::restoreOffset(pf::Point saved)
{
    if (!m_tableView)
        return;
    // The largest offset that still fills the table. Content 1000 high in a table of 400 gives
    // 600, so a saved 800 becomes 600; content of 300 gives -100, so a saved 50 becomes 0. A saved
    // y of zero or below is taken as it is.
    double end = m_tableView->contentSize().height - m_tableView->bounds().size.height;
    if (saved.y > 0 && saved.y > end)
        saved.y = std::max(end, 0.0);
    m_tableView->setContentOffset(saved);
}

void GVLibraryBooksListViewController::viewWillAppear(bool animated)
{
    // The base reloads the data source and _updateFrames sizes the table before it is laid out,
    // since both the content's height and the table's height count below.
    GVLibraryBooksViewController::viewWillAppear(animated);
    _updateFrames();
    if (!m_tableView)
        return;
    // The content's height counts below: a table that never loaded loads now.
    m_tableView->layoutIfNeeded();
    pf::Point saved = oldContentOffset();
    // An offset of exactly zero means there is no position to restore, so the list may start just
    // past the embedded toolbar. With a toolbar 44 high it scrolls to y 44, which hides the header
    // until the user pulls down.
    if (saved == pf::Point { 0, 0 }) {
        bool hasToolbar = contentOffsetForTop().y > 0;
        if (hasToolbar && !repeatAppearance()
            && m_tableView->contentSize().height > m_tableView->bounds().size.height) {
            // The flag is set only when this scroll happens. A list too short to scroll leaves it
            // clear, so a later appearance with more rows can still hide the toolbar.
            m_tableView->setContentOffset(contentOffsetForTop());
            setRepeatAppearance(true);
        }
        return;
    }
    restoreOffset(saved);
}

void GVLibraryBooksListViewController::viewDidAppear(bool animated)
{
    GVLibraryBooksViewController::viewDidAppear(animated);
    auto center = pf::NotificationCenter::defaultCenter();
    // The handlers hold the controller weakly, so that the notification center does not keep it
    // alive.
    std::weak_ptr<GVLibraryBooksListViewController> weakSelf = listSelf();
    // Appearing again without a disappearance in between would otherwise leave each handler
    // registered twice.
    stopObservingKeyboard();
    center->addObserver(
        this,
        [weakSelf](const pf::Notification& notice) {
            if (auto controller = weakSelf.lock())
                controller->keyboardWillShow(notice);
        },
        pf::keyboardWillShowNotification(), nullptr);
    center->addObserver(
        this,
        [weakSelf](const pf::Notification& notice) {
            if (auto controller = weakSelf.lock())
                controller->keyboardWillHide(notice);
        },
        pf::keyboardWillHideNotification(), nullptr);
    if (m_tableView)
        m_tableView->flashScrollIndicators();
}

void GVLibraryBooksListViewController::viewWillDisappear(bool animated)
{
    // Saved before the base runs and the keyboard goes away, since taking back the keyboard's
    // inset can move the content.
    if (m_tableView)
        setOldContentOffset(m_tableView->contentOffset());
    GVLibraryBooksViewController::viewWillDisappear(animated);
    if (m_searchField)
        m_searchField->resignFirstResponder();
}

void GVLibraryBooksListViewController::viewDidDisappear(bool animated)
{
    GVLibraryBooksViewController::viewDidDisappear(animated);
    // Leaving the screen ends editing without animation; going through setEditing lets observers
    // hear of it if editing was on.
    setEditing(false, false);
    stopObservingKeyboard();
}

void GVLibraryBooksListViewController::stopObservingKeyboard()
{
    auto center = pf::NotificationCenter::defaultCenter();
    center->removeObserver(this, pf::keyboardWillShowNotification());
    center->removeObserver(this, pf::keyboardWillHideNotification());
}

void GVLibraryBooksListViewController::willRotateToInterfaceOrientation(
    pf::InterfaceOrientation orientation, double duration)
{
    // Taken while the table still has its old size; willAnimateRotationToInterfaceOrientation puts
    // it back.
    if (m_tableView)
        setOldContentOffset(m_tableView->contentOffset());
    GVLibraryBooksViewController::willRotateToInterfaceOrientation(orientation, duration);
}

void GVLibraryBooksListViewController::willAnimateRotationToInterfaceOrientation(
    pf::InterfaceOrientation orientation, double duration)
{
    GVLibraryBooksViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // The new frames come first, because restoreOffset measures the end of the content against the
    // table's new height.
    _updateFrames();
    restoreOffset(oldContentOffset());
}

void GVLibraryBooksListViewController::setEditing(bool editing, bool animated)
{
    // With no change of state the table is still told, as it may have been created after editing
    // began, but observers are not notified.
    if (editing == isEditing()) {
        if (m_tableView)
            m_tableView->setEditing(editing, animated);
        return;
    }
    // The two notifications bracket the change, so the old value is still in place at the first
    // and the new one at the second.
    pf::willChangeValueForKey(*this, "editing");
    GVLibraryBooksViewController::setEditing(editing, animated);
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
    pf::didChangeValueForKey(*this, "editing");
}

void GVLibraryBooksListViewController::repopulateDisplay()
{
    // The source goes first, so that the table asks for counts that are already fresh.
    if (auto source = dataSource())
        source->reloadData();
    if (m_tableView)
        m_tableView->reloadData();
}

// The field is kept until releaseViews, so the base's bar item and search text work on one and the
// same field. Asking for it does not load the view.
std::shared_ptr<pf::TextField> GVLibraryBooksListViewController::searchField()
{
    if (m_searchField)
        return m_searchField;
    auto field = makeSearchField({ { 0, 0 }, { searchFieldWidth, searchFieldHeight } }, listSelf());
    // The caps of 14 keep the image's ends unstretched while its middle fills the field. If the
    // image is not found, the field goes without a background image.
    if (auto background = pf::Image::named("list-view-search-field-handra.png"))
        field->setBackground(background->stretchable(14, 14));
    auto icon = std::make_shared<pf::ImageView>(pf::Image::named("SearchFieldIcon.png"));
    field->setLeftView(icon);
    field->setLeftViewMode(pf::TextFieldViewMode::Always);
    m_searchField = field;
    return m_searchField;
}

void GVLibraryBooksListViewController::setEmbeddedToolbarItems(GVBarButtonItems items)
{
    if (items == embeddedToolbarItems())
        return;
    // The base creates or drops the toolbar, so the header is chosen afterwards. The stored items
    // are read because the argument has been moved from; null or empty items remove the header.
    GVLibraryBooksViewController::setEmbeddedToolbarItems(std::move(items));
    if (m_tableView) {
        bool hasItems = embeddedToolbarItems() && !embeddedToolbarItems()->empty();
        m_tableView->setTableHeaderView(hasItems ? embeddedToolbar() : nullptr);
    }
}

bool GVLibraryBooksListViewController::isBookFullyVisible(const pf::ManagedObjectRef& object)
{
    auto source = dataSource();
    if (!source || !m_tableView)
        return false;
    auto path = source->indexPathForObject(object);
    if (!path)
        return false;
    // A row listed as visible can still be cut off by an edge, so its rectangle is checked too. At
    // offset 100 in a table 400 high the window runs from 100 to 500: a row from 120 to 180
    // passes, one from 480 to 520 does not.
    auto visible = m_tableView->indexPathsForVisibleRows();
    if (std::find(visible.begin(), visible.end(), *path) == visible.end())
        return false;
    pf::Rect row = m_tableView->rectForRowAtIndexPath(*path);
    double top = m_tableView->contentOffset().y;
    return row.minY() > top && row.maxY() < top + m_tableView->bounds().size.height;
}

void GVLibraryBooksListViewController::scrollToMakeObjectVisible(const pf::ManagedObjectRef& object)
{
    auto source = dataSource();
    if (!source || !m_tableView)
        return;
    // An object the source cannot place has no path and leaves the list where it is.
    if (auto path = source->indexPathForObject(object))
        m_tableView->scrollToRowAtIndexPath(*path, pf::TableViewScrollPosition::None, false);
}

pf::ManagedObjectRef GVLibraryBooksListViewController::assetAtIndexPath(const pf::IndexPath& path)
{
    auto source = dataSource();
    // A path needs both a section and a row before its row can be read.
    if (!source || path.length() < 2)
        return nullptr;
    auto all = source->allObjects();
    // The bound is the count over all sections. With 10 items in all, row 10 gives null, while row
    // 9 is passed on to the source whatever the size of its section.
    if (!all || path.row() >= all->size())
        return nullptr;
    return source->objectAtIndexPath(path);
}

void GVLibraryBooksListViewController::keyboardWillShow(const pf::Notification& notice)
{
    if (!m_automaticallyAdjustsTableViewForKeyboard || !m_tableView || !isViewLoaded())
        return;
    // A notice without a usable end frame leaves the insets as they are.
    auto end = pf::keyboardFrameFrom(notice.userInfo()[pf::keyboardFrameEndUserInfoKey()]);
    if (!end)
        return;
    // The frame is converted to the root view's coordinates, in which the table's frame is also
    // given. Only the overlap counts: a table reaching down to 436 and a keyboard from 264 to 480
    // give an inset of 172, not 216, because the toolbar's strip lies outside the table.
    pf::Rect keyboard = view()->convertRectFromView(*end, nullptr);
    pf::Rect table = m_tableView->frame();
    double covered = keyboard.intersects(table) ? keyboard.intersection(table).size.height : 0;
    pf::EdgeInsets insets { 0, 0, covered, 0 };
    m_tableView->setContentInset(insets);
    m_tableView->setScrollIndicatorInsets(insets);
}

void GVLibraryBooksListViewController::keyboardWillHide(const pf::Notification&)
{
    if (!m_automaticallyAdjustsTableViewForKeyboard || !m_tableView)
        return;
    m_tableView->setContentInset({});
    m_tableView->setScrollIndicatorInsets({});
}

int64_t GVLibraryBooksListViewController::numberOfSectionsInTableView(pf::TableView&)
{
    auto source = dataSource();
    // The source counts unsigned and the table signed, so the count is capped at INT64_MAX instead
    // of turning negative. Without a source there are no sections.
    return source ? int64_t(std::min<uint64_t>(source->sectionsCount(), INT64_MAX)) : 0;
}

int64_t GVLibraryBooksListViewController::numberOfRowsInSection(pf::TableView&, int64_t section)
{
    auto source = dataSource();
    return source ? int64_t(std::min<uint64_t>(source->numberOfObjectsInSection(section), INT64_MAX)) : 0;
}

void GVLibraryBooksListViewController::moveRowAtIndexPath(
    pf::TableView&, const pf::IndexPath& from, const pf::IndexPath& to)
{
    // Keeps the controller alive if the listener drops the last other reference during the call.
    auto keep = listSelf();
    // The flag covers just the listener's call, so changes the data source reports within it end
    // in a reload. The table has already moved the row on screen; animating the reported move as
    // well would apply it twice.
    m_changeIsUserDriven = true;
    if (auto listener = delegate())
        listener->libraryBooksViewControllerDidMoveItemAtIndexPathToIndexPath(*this, from, to);
    m_changeIsUserDriven = false;
}

void GVLibraryBooksListViewController::didSelectRowAtIndexPath(pf::TableView&, const pf::IndexPath& path)
{
    // The listener is called even when the path yields no item, and then receives null.
    if (auto listener = delegate())
        listener->libraryBooksViewControllerDidSelectObject(*this, assetAtIndexPath(path));
}

pf::TableViewCellEditingStyle GVLibraryBooksListViewController::editingStyleForRowAtIndexPath(
    pf::TableView&, const pf::IndexPath&)
{
    // With multiselect on, rows in editing mode offer no delete control.
    return isMultiselectEnabled() ? pf::TableViewCellEditingStyle::None : pf::TableViewCellEditingStyle::Delete;
}

void GVLibraryBooksListViewController::scrollViewWillBeginDragging(pf::ScrollView&)
{
    // The member is read instead of calling searchField(), which would build a field merely to
    // dismiss its keyboard.
    if (m_searchField)
        m_searchField->resignFirstResponder();
}

std::optional<bool> GVLibraryBooksListViewController::textFieldShouldReturn(pf::TextField&)
{
    // Each edit has already run the search through the field's action, so Return only puts the
    // keyboard away.
    if (m_searchField)
        m_searchField->resignFirstResponder();
    return true;
}

void GVLibraryBooksListViewController::dataSourceWillChangeContent(GVLibraryBooksDataSource&)
{
    // These conditions must match those in dataSourceDidChangeContent, or beginUpdates and
    // endUpdates would not pair up.
    if (!isSectioned() && !m_changeIsUserDriven && m_tableView)
        m_tableView->beginUpdates();
}

void GVLibraryBooksListViewController::dataSourceDidChangeSection(
    GVLibraryBooksDataSource&, uint64_t sectionIndex, GVLibraryBooksChangeType type)
{
    // A user-driven batch reloads at its end, so it animates no section either.
    if (isSectioned() || m_changeIsUserDriven || !m_tableView)
        return;
    auto section = int64_t(std::min<uint64_t>(sectionIndex, INT64_MAX));
    // Only inserts and deletes act on a section; other types pass without effect.
    if (type == GVLibraryBooksChangeInsert)
        m_tableView->insertSections({ section }, fade);
    else if (type == GVLibraryBooksChangeDelete)
        m_tableView->deleteSections({ section }, fade);
}

void GVLibraryBooksListViewController::dataSourceDidChangeObject(GVLibraryBooksDataSource&, const pf::ManagedObjectRef&,
    const std::optional<pf::IndexPath>& indexPath, GVLibraryBooksChangeType type,
    const std::optional<pf::IndexPath>& newIndexPath)
{
    if (isSectioned() || m_changeIsUserDriven || !m_tableView)
        return;
    switch (type) {
    case GVLibraryBooksChangeInsert:
        if (newIndexPath)
            m_tableView->insertRowsAtIndexPaths({ *newIndexPath }, fade);
        break;
    case GVLibraryBooksChangeDelete:
        if (indexPath)
            m_tableView->deleteRowsAtIndexPaths({ *indexPath }, fade);
        break;
    // A move is a delete at the old path and an insert at the new one. Moving row 2 to row 5
    // deletes row 2 as numbered before the batch and inserts row 5 as numbered after it.
    case GVLibraryBooksChangeMove:
        if (indexPath)
            m_tableView->deleteRowsAtIndexPaths({ *indexPath }, fade);
        if (newIndexPath)
            m_tableView->insertRowsAtIndexPaths({ *newIndexPath }, fade);
        break;
    case GVLibraryBooksChangeUpdate:
        // The row shows the item as it is now.
        if (indexPath)
            m_tableView->reloadRowsAtIndexPaths({ *indexPath }, fade);
        break;
    case GVLibraryBooksChangeOther:
        break;
    }
}

void GVLibraryBooksListViewController::dataSourceDidChangeContent(GVLibraryBooksDataSource&)
{
    // Tested before the table, so that the source reloads even when there is no table. This batch
    // sent no beginUpdates, so it must not reach endUpdates either.
    if (m_changeIsUserDriven) {
        repopulateDisplay();
        return;
    }
    if (!m_tableView)
        return;
    // A sectioned list began no update; it shows the batch by reloading.
    if (isSectioned())
        m_tableView->reloadData();
    else
        m_tableView->endUpdates();
}

void GVLibraryBooksListViewController::releaseViews()
{
    GVLibraryBooksViewController::releaseViews();
    if (m_tableView) {
        // Someone else may still hold the table, so its callbacks are cut before this reference
        // goes.
        m_tableView->setDelegate(std::weak_ptr<pf::TableViewDelegate>());
        m_tableView->setDataSource(std::weak_ptr<pf::TableViewDataSource>());
    }
    m_tableView.reset();
    m_sortingToolbar.reset();
    // The field's action targets this controller, and the field too may live on in another owner's
    // hands.
    if (m_searchField)
        m_searchField->removeTarget(nullptr, pf::String(), pf::ControlEventAllEvents);
    m_searchField.reset();
}
