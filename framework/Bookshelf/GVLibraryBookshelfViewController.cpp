/*
 * Brings view events, the grid's callbacks and the data source's reports together in one grid
 * view, whose cell indexes are the rows of section 0. An instance comes from create, and loadView
 * then builds the background and the grid, which live until releaseViews drops them; most methods
 * do nothing to the grid while it is null. A data change runs through dataSourceWillChangeContent,
 * then the object reports, then dataSourceDidChangeContent, sharing the batch fields. A move made
 * by the user lives longer: it is noted in m_gridMove and waits across batches until the data
 * source echoes or contradicts it.
 */
#include "framework/Bookshelf/GVLibraryBookshelfViewController.h"

#include "framework/Utilities/GVPlatform.h"
#include "platform/fs/Bundle.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/text/Locale.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace {

constexpr double grabDelay = 0.5;
// Stands for "no row" in both signed and unsigned use. As a selection answer it refuses the tap,
// and as a row it lies beyond any real count, so range checks turn it away.
constexpr int64_t notFoundIndex = INT64_MAX;

// The grid's orientation values: the interface orientation's, 1 for portrait, 4 for landscape.
int64_t gridOrientation()
{
    return isPortrait() ? 1 : 4;
}

uint64_t rowOf(const std::optional<pf::IndexPath>& path)
{
    return path ? path->item() : static_cast<uint64_t>(notFoundIndex);
}

} // namespace

void GVLibraryBookshelfViewController::registerClass()
{
    // Every create comes through here, so the flag keeps the registration to one per process, even
    // when two first calls race.
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVLibraryBookshelfViewController>("GVLibraryBookshelfViewController",
            "GVLibraryBooksViewController", [](pf::ClassBuilder<GVLibraryBookshelfViewController>& builder) {
                builder.method("leftSwipeGesture:", "v@:@",
                    [](GVLibraryBookshelfViewController& controller, const pf::Arguments& arguments) {
                        // An action sent without arguments arrives as null, so overrides of the
                        // swipe handlers must accept a null recogniser.
                        controller.leftSwipeGesture(
                            arguments.empty() ? nullptr : arguments[0].objectAs<pf::GestureRecognizer>());
                        return pf::Value();
                    });
                builder.method("rightSwipeGesture:", "v@:@",
                    [](GVLibraryBookshelfViewController& controller, const pf::Arguments& arguments) {
                        controller.rightSwipeGesture(
                            arguments.empty() ? nullptr : arguments[0].objectAs<pf::GestureRecognizer>());
                        return pf::Value();
                    });
            });
    });
}

double GVLibraryBookshelfViewController::defaultShelfHeight()
{
    return isPad() ? 192 : 139;
}

std::shared_ptr<GVLibraryBookshelfViewController> GVLibraryBookshelfViewController::create()
{
    return create(defaultShelfHeight());
}

std::shared_ptr<GVLibraryBookshelfViewController> GVLibraryBookshelfViewController::create(double shelfHeight)
{
    return create(pf::String(), shelfHeight);
}

std::shared_ptr<GVLibraryBookshelfViewController> GVLibraryBookshelfViewController::create(
    const pf::String& nibName, double shelfHeight)
{
    // Registered before any instance exists, because loadView names the swipe actions by string
    // and they are found through the registry.
    registerClass();
    auto controller = std::make_shared<GVLibraryBookshelfViewController>(shelfHeight, nibName);
    // Runs only once a shared_ptr owns the controller: inside the constructor shared_from_this
    // would throw and virtual calls would not reach a subclass.
    controller->initCommon();
    return controller;
}

GVLibraryBookshelfViewController::GVLibraryBookshelfViewController(double shelfHeight, const pf::String& nibName)
    : GVLibraryBooksViewController(nibName)
    , m_shelfHeight(shelfHeight)
{
}

GVLibraryBookshelfViewController::~GVLibraryBookshelfViewController()
{
    // shared_from_this throws during destruction, so releaseViews has to manage without it. The
    // qualified name shows that no subclass override can run from here.
    GVLibraryBookshelfViewController::releaseViews();
}

std::shared_ptr<GVGridView> GVLibraryBookshelfViewController::makeGridView(const pf::Rect& frame)
{
    return GVGridView::create(frame);
}

void GVLibraryBookshelfViewController::loadView()
{
    auto root = pf::View::create();
    root->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    if (m_bookshelfImageConfiguration && m_bookshelfImageConfiguration->shelfGradientTopColor())
        root->setBackgroundColor(*m_bookshelfImageConfiguration->shelfGradientTopColor());

    if (!m_background) {
        // The size and configuration setters merely store their value, so anything set after this
        // point stays unused until releaseViews has dropped this background and loadView builds
        // another.
        m_background = GVBookshelfBackgroundView::create(root->bounds(), m_shelfHeight, m_portraitSize, m_landscapeSize,
            m_alternateLandscapeSize, m_bookshelfImageConfiguration);
        m_background->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
        m_background->setOpaque(true);
        root->addSubview(m_background);
    }

    double toolbarHeight = wantsEmbeddedToolbar() ? embeddedToolbar()->frame().size.height : 0;

    if (!m_gridView) {
        bool pad = isPad();
        m_gridView = makeGridView(root->bounds());
        auto self = std::static_pointer_cast<GVLibraryBookshelfViewController>(shared_from_this());
        m_gridView->setDelegate(self);
        m_gridView->setDataSource(self);
        // Asked through a virtual method because the static coverArtDesiredSize cannot be
        // overridden; calling it directly would give the empty base size for every subclass.
        pf::Size cellSize = coverArtDesiredSizeOfClass();
        m_gridView->setCellSize(cellSize);
        // The toolbar lies in the space above the first row. With a toolbar 62 high the top inset
        // is 82 on a tablet and 74 on a phone; without one it is 20 or 12.
        m_gridView->setGridInset(pad ? pf::EdgeInsets { toolbarHeight + 20, 42, 18, 42 }
                                     : pf::EdgeInsets { toolbarHeight + 12, 26, 15, 25 });
        // On a phone the vertical gap is what the cell leaves of the shelf, so cell and gap
        // together make one shelf: with a shelf of 139, a cell 100 high gets a gap of 39. On a
        // tablet the gap is a fixed 42, so a cell 150 high fills out the default shelf of 192.
        // Changing the cell size or shelf height there means checking this number too.
        m_gridView->setMinimumGridSpacing(pad ? pf::Size { 46, 42 } : pf::Size { 23, m_shelfHeight - cellSize.height });
        m_gridView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
        m_gridView->setExclusiveTouch(true);
        m_gridView->setTapAndHoldToReorder(true);
        // Touches reach the grid at once instead of waiting for the scroll view to rule out a
        // drag.
        m_gridView->setDelaysContentTouches(false);
        m_gridView->setTapToSelectMode(true);
        m_gridView->setGrabTimerDelayEditing(grabDelay);
        m_gridView->setGrabTimerDelayNotEditing(grabDelay);
    }

    // Never makes a toolbar that was not wanted above.
    if (auto toolbar = embeddedToolbar()) {
        m_gridView->setGridViewHeader(toolbar);
        m_gridView->setContentOffset(contentOffsetForTop());
    }

    root->addSubview(m_gridView);
    setView(root);
    // Each direction needs its own recogniser because each has its own action. The names must
    // match those given to registerClass.
    for (auto [direction, action] : { std::pair { pf::SwipeGestureRecognizerDirectionLeft, "leftSwipeGesture:" },
             std::pair { pf::SwipeGestureRecognizerDirectionRight, "rightSwipeGesture:" } }) {
        auto swipe = pf::SwipeGestureRecognizer::create(shared_from_this(), action);
        swipe->setDirection(direction);
        // A recognised swipe cancels the touch beneath it, so the cell where it began does not
        // also take it as a tap.
        swipe->setCancelsTouchesInView(true);
        root->addGestureRecognizer(swipe);
    }
}

void GVLibraryBookshelfViewController::viewWillAppear(bool animated)
{
    // The base call reloads the data source, so repopulateDisplay below fills the grid from
    // current objects. loadView must have run by now, as the grid is used without a test.
    GVLibraryBooksViewController::viewWillAppear(animated);
    // Set before the reload so that the cells are laid out for the present orientation, which may
    // have changed while the view was away.
    m_gridView->setOrientation(gridOrientation());
    repopulateDisplay();
    pf::Point saved = oldContentOffset();
    // An offset of (0, 0) doubles as "nothing saved", so a grid left exactly there takes the other
    // branch.
    if (saved != pf::Point { 0, 0 }) {
        // The end of the content is computed from the content size, which therefore has to match
        // the reloaded items first.
        m_gridView->updateContentSize();
        // The content may have shrunk while the shelf was away: never restore past its end.
        double end = m_gridView->contentSize().height - m_gridView->bounds().size.height;
        // With 1000 points of content in a grid 700 high the end is 300, so a saved 450 becomes
        // 300. With 500 points of content the end is -200 and the result is 0. A saved offset
        // above the top is left as it was.
        if (saved.y > 0 && saved.y > end)
            saved.y = std::max(end, 0.0);
        m_gridView->setContentOffset(saved);
    } else if (!repeatAppearance() && embeddedToolbarHeightIfAny() > 0) {
        // Without a toolbar the repeat flag stays false, so the first appearance that does have
        // one still hides it.
        m_gridView->setContentOffset(contentOffsetForTop());
        setRepeatAppearance(true);
    }
}

void GVLibraryBookshelfViewController::viewDidAppear(bool animated)
{
    GVLibraryBooksViewController::viewDidAppear(animated);
    if (m_gridView)
        m_gridView->flashScrollIndicators();
}

void GVLibraryBookshelfViewController::viewWillDisappear(bool animated)
{
    if (m_gridView)
        setOldContentOffset(m_gridView->contentOffset());
    GVLibraryBooksViewController::viewWillDisappear(animated);
    // Uses the member and not searchField(), which would build a field just to take the focus from
    // it.
    if (m_searchField)
        m_searchField->resignFirstResponder();
}

void GVLibraryBookshelfViewController::viewDidDisappear(bool animated)
{
    GVLibraryBooksViewController::viewDidDisappear(animated);
    // Editing does not outlast an appearance: the shelf comes back in its normal state, and
    // observers of "editing" hear of it if it was on.
    setEditing(false, false);
}

void GVLibraryBookshelfViewController::viewDidLayoutSubviews()
{
    GVLibraryBooksViewController::viewDidLayoutSubviews();
    // Layout can change the grid's inset or offset, and the background's position is derived from
    // both.
    _updateBackground();
}

void GVLibraryBookshelfViewController::willRotateToInterfaceOrientation(
    pf::InterfaceOrientation orientation, double duration)
{
    GVLibraryBooksViewController::willRotateToInterfaceOrientation(orientation, duration);
    // A rotation without duration skips this step, yet the perform and cleanup calls still follow,
    // so the grid has to accept those without a preceding prepare.
    if (duration > 0 && m_gridView)
        m_gridView->prepareToRotateToInterfaceOrientation(static_cast<int64_t>(orientation));
}

void GVLibraryBookshelfViewController::willAnimateRotationToInterfaceOrientation(
    pf::InterfaceOrientation orientation, double duration)
{
    GVLibraryBooksViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (m_gridView) {
        // The target orientation goes in first, so the rotation that follows already works towards
        // the new layout.
        m_gridView->setOrientation(static_cast<int64_t>(orientation));
        m_gridView->performRotationWithDuration(duration);
    }
    _updateBackground();
}

void GVLibraryBookshelfViewController::didRotateFromInterfaceOrientation(pf::InterfaceOrientation orientation)
{
    GVLibraryBooksViewController::didRotateFromInterfaceOrientation(orientation);
    if (m_gridView) {
        m_gridView->cleanupAfterRotation();
        // Marking alone would leave the layout to a later pass; the next call carries it out
        // before this method returns.
        m_gridView->setNeedsLayout();
        m_gridView->layoutIfNeeded();
    }
}

void GVLibraryBookshelfViewController::releaseViews()
{
    // Everything loadView builds on demand has to end up null here, since it builds the background
    // and the grid only when their members are null.
    GVLibraryBooksViewController::releaseViews();
    m_background.reset();
    if (m_gridView) {
        // The root view can still hold the grid as a subview after the member is reset, so its
        // callbacks are cut off first.
        m_gridView->setDelegate(nullptr);
        m_gridView->setDataSource(nullptr);
        m_gridView.reset();
    }
    if (m_searchField) {
        // A toolbar may still hold the field, so it is detached before the reference goes and its
        // edits no longer arrive here. The search text lives in the field and goes with it.
        m_searchField->removeTarget(nullptr, pf::String(), pf::ControlEventAllEvents);
        m_searchField.reset();
    }
}

void GVLibraryBookshelfViewController::setEditing(bool editing, bool animated)
{
    // With no change of state the grid is still told, which brings a grid built during editing
    // into line, but observers hear nothing.
    if (editing == isEditing()) {
        if (m_gridView)
            m_gridView->setEditing(editing);
        return;
    }
    // The two announcements must enclose the change so that observers can read the old value
    // before it and the new one after it. The grid switches in between, so an observer finds
    // controller and grid in agreement.
    pf::willChangeValueForKey(*this, "editing");
    GVLibraryBooksViewController::setEditing(editing, animated);
    if (m_gridView)
        m_gridView->setEditing(editing);
    pf::didChangeValueForKey(*this, "editing");
}

bool GVLibraryBookshelfViewController::isBookFullyVisible(const pf::ManagedObjectRef& object)
{
    auto source = dataSource();
    auto path = source ? source->indexPathForObject(object) : std::nullopt;
    if (!path || !m_gridView)
        return false;
    uint64_t row = path->item();
    // The test for a row before the range comes first because the unsigned subtraction would wrap.
    // For a range starting at 6 with length 9, row 14 gives 8 and passes, while row 15 gives 9 and
    // fails.
    pf::Range visible = m_gridView->rangeOfVisibleCells();
    if (!visible.found() || row < visible.location || row - visible.location >= visible.length)
        return false;
    pf::Rect rect = m_gridView->rectForCellAtIndex(static_cast<int64_t>(row));
    double top = m_gridView->contentOffset().y;
    // Being in the visible range is not enough, as a cell cut off at an edge belongs to it too.
    // The comparison is strict: at offset 62, a cell that starts at 62 does not count as fully
    // visible, one that starts at 63 does.
    return rect.minY() > top && rect.maxY() < top + m_gridView->bounds().size.height;
}

void GVLibraryBookshelfViewController::scrollToMakeObjectVisible(const pf::ManagedObjectRef& object)
{
    auto source = dataSource();
    auto path = source ? source->indexPathForObject(object) : std::nullopt;
    if (path && m_gridView)
        m_gridView->scrollToCellAtIndex(static_cast<int64_t>(path->item()), false);
}

void GVLibraryBookshelfViewController::useAlternateLandscapeSize(bool use)
{
    // The choice is not remembered: without a background it is lost, so it has to be made after
    // loadView and again after each reload of the view.
    if (m_background)
        m_background->setUseAlternateSize(use);
}

void GVLibraryBookshelfViewController::setEmbeddedToolbarItems(GVBarButtonItems items)
{
    if (items == embeddedToolbarItems())
        return;
    // Worked out before the list is moved into the base call, after which items can no longer be
    // asked.
    bool any = items && !items->empty();
    GVLibraryBooksViewController::setEmbeddedToolbarItems(std::move(items));
    // Items keep the toolbar (made by now); none removed it, and asking for it again would make a new one.
    if (m_gridView)
        m_gridView->setGridViewHeader(any ? embeddedToolbar() : nullptr);
    // The toolbar's height enters the background's offset, so a toolbar that came or went has to
    // be accounted for now and not at the next scroll.
    _updateBackground();
}

std::shared_ptr<pf::TextField> GVLibraryBookshelfViewController::searchField()
{
    if (m_searchField)
        return m_searchField;
    // The field takes its delegate as a weak pointer, so field and controller do not keep each
    // other alive.
    auto field = makeSearchField(
        pf::Rect(0, 0, 178, 31), std::static_pointer_cast<GVLibraryBookshelfViewController>(shared_from_this()));
    field->setPlaceholderTextColor(pf::Color::white().withAlpha(0.7));
    field->setTextColor(pf::Color::white());
    m_searchField = field;
    return m_searchField;
}

std::optional<bool> GVLibraryBookshelfViewController::textFieldShouldReturn(pf::TextField& field)
{
    // Return just puts the keyboard away, since the search has already run with each edit.
    field.resignFirstResponder();
    return true;
}

void GVLibraryBookshelfViewController::scrollViewWillBeginDragging(pf::ScrollView&)
{
    // Only the focus goes; the text stays, and the search with it.
    if (m_searchField)
        m_searchField->resignFirstResponder();
}

void GVLibraryBookshelfViewController::scrollViewDidScroll(pf::ScrollView&)
{
    _updateBackground();
}

int64_t GVLibraryBookshelfViewController::numberOfCellsInGridView(GVGridView&)
{
    auto source = dataSource();
    return source ? static_cast<int64_t>(source->numberOfObjectsInSection(0)) : 0;
}

std::shared_ptr<GVGridViewCell> GVLibraryBookshelfViewController::gridViewCellForIndex(GVGridView& grid, int64_t index)
{
    auto cell = grid.dequeueReusableCell();
    if (!cell)
        cell = makeCell();
    // A reused cell may still show its former item, so an override of configureCell has to set
    // everything that differs between items.
    configureCell(cell, index);
    return cell;
}

std::shared_ptr<GVGridViewCell> GVLibraryBookshelfViewController::makeCell()
{
    pf::Size size = coverArtDesiredSizeOfClass();
    pf::Rect frame(0, 0, size.width, size.height);
    if (const auto& prototype = cellPrototype()) {
        // createInstance takes no frame, so it is set afterwards. prepareForReuse runs on this new
        // cell as well, so a cell class must tolerate it before its first use. An instance that is
        // not a grid cell falls through to the plain cell below.
        if (auto cell = std::dynamic_pointer_cast<GVGridViewCell>(prototype->createInstance())) {
            cell->setFrame(frame);
            cell->prepareForReuse();
            return cell;
        }
    }
    return GVGridViewCell::create(frame);
}

std::optional<int64_t> GVLibraryBookshelfViewController::gridViewWillSelectItemAtIndex(GVGridView&, int64_t index)
{
    // The same index allows the selection. With five items, index 5 has none and the answer is
    // notFoundIndex.
    return assetAtIndex(index) ? index : notFoundIndex;
}

bool GVLibraryBookshelfViewController::gridViewDidSelectItemAtIndex(GVGridView&, int64_t index)
{
    if (auto delegate = this->delegate())
        delegate->libraryBooksViewControllerDidSelectObject(*this, assetAtIndex(index));
    return true;
}

std::optional<bool> GVLibraryBookshelfViewController::gridViewCanMoveCellAtIndex(GVGridView&, int64_t)
{
    // While a search narrows the list, rows count matches only, so a from and to would not name
    // places in the full order.
    return searchText().isEmpty();
}

// The new index counts with the item already taken out: moving 0 to 2 in A B C D gives B C A D.
// One move is remembered at a time, and a later one replaces it.
bool GVLibraryBookshelfViewController::gridViewMoveCellAtIndex(GVGridView&, int64_t from, int64_t to)
{
    // Noted before the delegate hears of it: a delegate that writes the new order may save at once, and the data
    // source then reports the move back from inside this call.
    m_gridMove = Move { static_cast<uint64_t>(from), static_cast<uint64_t>(to) };
    if (auto delegate = this->delegate()) {
        delegate->libraryBooksViewControllerDidMoveItemAtIndexPathToIndexPath(*this,
            pf::IndexPath::forRow(static_cast<uint64_t>(from), 0), pf::IndexPath::forRow(static_cast<uint64_t>(to), 0));
    }
    return true;
}

pf::ManagedObjectRef GVLibraryBookshelfViewController::assetAtIndex(int64_t index)
{
    auto source = dataSource();
    // Callers can pass an index from the grid unchecked: without a data source, or outside the
    // section, the answer is null.
    if (!source || index < 0 || static_cast<uint64_t>(index) >= source->numberOfObjectsInSection(0))
        return nullptr;
    return source->objectAtIndexPath(pf::IndexPath::forRow(static_cast<uint64_t>(index), 0));
}

void GVLibraryBookshelfViewController::repopulateDisplay()
{
    GVLibraryBooksViewController::repopulateDisplay();
    if (m_gridView)
        m_gridView->reloadData();
}

void GVLibraryBookshelfViewController::dataSourceWillChangeContent(GVLibraryBooksDataSource&)
{
    // Only the batch's own fields are cleared. m_gridMove is kept, since this batch may be the
    // echo it waits for.
    m_batchMoves.clear();
    m_batchInsertsOrDeletes = false;
    if (m_gridView)
        m_gridView->beginUpdates();
}

void GVLibraryBookshelfViewController::dataSourceDidChangeSection(
    GVLibraryBooksDataSource&, uint64_t, GVLibraryBooksChangeType)
{
    // The grid shows a single section and has no step for a section change, so everything is read
    // again.
    repopulateDisplay();
}

void GVLibraryBookshelfViewController::dataSourceDidChangeObject(GVLibraryBooksDataSource&, const pf::ManagedObjectRef&,
    const std::optional<pf::IndexPath>& indexPath, GVLibraryBooksChangeType type,
    const std::optional<pf::IndexPath>& newIndexPath)
{
    // indexPath holds the old position and serves updates, deletions and the start of a move;
    // newIndexPath holds the new one and serves insertions and the end of a move.
    if (!m_gridView)
        return;
    switch (type) {
    case GVLibraryBooksChangeUpdate:
        // During editing the cell keeps its present look, and the change shows once the cell is
        // next configured.
        if (!m_gridView->isEditing())
            m_gridView->reloadCellAtIndex(rowOf(indexPath));
        break;
    case GVLibraryBooksChangeDelete:
        m_batchInsertsOrDeletes = true;
        m_gridView->deleteCellAtIndex(rowOf(indexPath), true);
        break;
    case GVLibraryBooksChangeInsert:
        m_batchInsertsOrDeletes = true;
        m_gridView->insertCellAtIndex(rowOf(newIndexPath), static_cast<bool>(view() && view()->window()));
        break;
    case GVLibraryBooksChangeMove:
        // Held until the batch is complete: only then can it be told from the echo of the grid's own move.
        m_batchMoves.push_back({ rowOf(indexPath), rowOf(newIndexPath) });
        break;
    case GVLibraryBooksChangeOther:
        break;
    }
}

void GVLibraryBookshelfViewController::dataSourceDidChangeContent(GVLibraryBooksDataSource&)
{
    if (!m_gridView)
        return;
    bool echo = !m_batchMoves.empty() && isEchoOfGridMove(m_batchMoves);
    // A pending move is stale once a batch changes the order or the count in some other way. A
    // batch of updates alone says nothing about the order, so the move goes on waiting for its
    // echo.
    bool staleGridMove = m_gridMove && !echo && (!m_batchMoves.empty() || m_batchInsertsOrDeletes);
    // The grid already shows this order; applying the moves again would shift the items a second
    // time.
    if (echo)
        m_gridMove.reset();
    else {
        // Another writer's reordering: the grid shows it by taking the item out and putting it in again.
        bool inWindow = view() && view()->window();
        for (const auto& move : m_batchMoves) {
            // Within one batch, from counts in the old order and to in the new one, so neither is
            // adjusted for the other moves.
            m_gridView->deleteCellAtIndex(move.from, true);
            m_gridView->insertCellAtIndex(move.to, inWindow);
        }
    }
    m_batchMoves.clear();
    // An echo needs this too, since beginUpdates has been called and updates may have come along.
    // The full reload below waits until the batch is closed.
    m_gridView->endUpdates();
    if (staleGridMove) {
        // The grid still shows its own order, which the model never took: indexes of the batch just applied meant
        // the model's order, so only a full reload shows the truth again.
        m_gridMove.reset();
        m_gridView->reloadData();
    }
}

// The echo of the grid's move is recognised by what it does, not by which items it names: a batch made only of
// moves (updates may ride along) whose net reordering of the items equals taking the grid's moved item out at its
// old index and putting it in at its new one. A data source may describe one reordering by different moves (moving
// the neighbour back instead of the item forward), so the permutations are compared rather than the pairs.
bool GVLibraryBookshelfViewController::isEchoOfGridMove(const std::vector<Move>& moves) const
{
    if (!m_gridMove || m_batchInsertsOrDeletes)
        return false;
    auto source = dataSource();
    // This is already the count after the change. It equals the old one because batches that
    // insert or delete were turned away above.
    uint64_t count = source ? source->numberOfObjectsInSection(0) : 0;
    // Keeps the erase and insert below within bounds, also for an empty section.
    if (m_gridMove->from >= count || m_gridMove->to >= count)
        return false;

    // Each number stands for the item that had that index before. With four items and a move from
    // 0 to 2, the list 0 1 2 3 becomes 1 2 3 and then 1 2 0 3.
    std::vector<uint64_t> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    uint64_t item = expected[m_gridMove->from];
    expected.erase(expected.begin() + static_cast<int64_t>(m_gridMove->from));
    expected.insert(expected.begin() + static_cast<int64_t>(m_gridMove->to), item);

    // The batch's rule: the moved items leave at their old indexes, highest first, then arrive at their new ones,
    // lowest first.
    std::vector<Move> byOld = moves;
    // From the highest index down, no removal shifts an index still to be removed.
    std::sort(byOld.begin(), byOld.end(), [](const Move& a, const Move& b) { return a.from > b.from; });
    std::vector<uint64_t> reported(count);
    std::iota(reported.begin(), reported.end(), 0);
    for (size_t i = 0; i < byOld.size(); ++i) {
        // Sorting puts equal old indexes side by side, so comparing neighbours finds an item
        // reported twice, whose second removal would take out another item.
        if (byOld[i].from >= count || byOld[i].to >= count || (i > 0 && byOld[i].from == byOld[i - 1].from))
            return false;
        reported.erase(reported.begin() + static_cast<int64_t>(byOld[i].from));
    }
    std::vector<Move> byNew = moves;
    std::sort(byNew.begin(), byNew.end(), [](const Move& a, const Move& b) { return a.to < b.to; });
    // In ascending order, no later arrival pushes an earlier one from its final place. The moves 1
    // to 0 and 2 to 1 leave 0 3, which becomes 1 0 3 and then 1 2 0 3: the same as the grid's
    // single move from 0 to 2.
    for (const auto& move : byNew) {
        // An index equal to the size is valid and appends the item; a larger one would leave a
        // gap.
        if (move.to > reported.size())
            return false;
        reported.insert(reported.begin() + static_cast<int64_t>(move.to), move.from);
    }
    return reported == expected;
}

void GVLibraryBookshelfViewController::_updateBackground()
{
    // Scrolling and layout can call this before both views exist or after they are released.
    if (!m_background || !m_gridView)
        return;
    double toolbarHeight = embeddedToolbarHeightIfAny();
    pf::Point offset = m_gridView->contentOffset();
    const pf::EdgeInsets& inset = m_gridView->contentInset();
    // With no inset and a toolbar of 62, the resting offset of 62 gives 0, scrolling on to 200
    // gives 138, and showing the whole toolbar at 0 gives -62.
    m_background->setOffset({ offset.x + inset.left, offset.y + inset.top - toolbarHeight });
}
