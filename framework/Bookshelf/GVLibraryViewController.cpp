/*
 * Shows one of two item controllers, list or shelf, under an optional toolbar and keeps the
 * toolbar, editing state and selection in step with it. viewDidLoad picks the controller from the
 * stored view type, and setTopViewController does each swap, moving the data source, the editing
 * observer and the view across. Editing runs both ways: setEditing pushes it down to the item
 * controller, and EditingObserver brings changes back up. The selected objects live here rather
 * than in the item controllers, so they outlast a change of view type. Most changes end in
 * _updateToolbarItems, which does nothing until the view is loaded.
 */
#include "framework/Bookshelf/GVLibraryViewController.h"

#include "framework/Bookshelf/GVLibraryBooksListViewController.h"
#include "framework/Bookshelf/GVLibraryBookshelfViewController.h"
#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"
#include "framework/Views/GVToolbarItemBackground.h"
#include "framework/Views/View+GVAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/ImageContext.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// Names the user default that holds the chosen view type; initializeClass registers the shelf as
// its fallback.
const char* const GVLibraryViewControllerObjectViewTypeKey = "GVLibraryViewControllerObjectViewTypeKey";
const int32_t GVLibraryCenterToolbarItemWidth = 250;
const int32_t GVLibraryCenterToolbarItem_EditingWidth = 560;
const int32_t GVLibraryCenterToolbarItem_NonEditingWidth = 700;

namespace {

// The same key path must be used to add and to remove the observer, or the removal would miss the
// registration.
constexpr const char* editingKey = "editing";

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

// A null item gives an empty list, so that no null entry lands among the bar's items.
GVBarButtonItems itemsOrNone(const std::shared_ptr<pf::BarButtonItem>& item)
{
    return GVBarButtonItemsMake(item ? std::vector { item } : std::vector<std::shared_ptr<pf::BarButtonItem>> {});
}

std::shared_ptr<pf::BarButtonItem> space(pf::BarButtonSystemItem kind, double width = 0)
{
    auto item = pf::BarButtonItem::createWithSystemItem(kind);
    item->setWidth(width);
    return item;
}

// The action selectors the container's items and switch send.
template <typename Action>
void addAction(pf::ClassBuilder<GVLibraryViewController>& builder, const char* selector, Action action)
{
    // The type string stands for no result, then self, the selector and one object argument. A
    // call without arguments reaches the action with a null sender.
    builder.method(selector, "v@:@", [action](GVLibraryViewController& controller, const pf::Arguments& arguments) {
        (controller.*action)(arguments.empty() ? nullptr : arguments[0].objectValue());
        return pf::Value();
    });
}

} // namespace

// Follows the item controller on screen: its editing state becomes the container's.
class GVLibraryViewController::EditingObserver : public pf::KeyValueObserver {
public:
    explicit EditingObserver(GVLibraryViewController& owner)
        : m_owner(owner)
    {
    }
    void observeValueForKeyPath(const pf::String& keyPath, pf::Object& object, const pf::Dictionary&, void*) override
    {
        // The identity check drops changes from a controller that is not, or is no longer, on top.
        if (keyPath == editingKey && &object == m_owner.m_topViewController.get())
            m_owner.topControllerEditingChanged(*m_owner.m_topViewController);
    }

private:
    // A plain reference, which is why releaseViews takes the observer off the top controller; the
    // destructor goes through there as well.
    GVLibraryViewController& m_owner;
};

// Each construction calls initializeClass, but its once flag lets the setup run a single time per
// process.
GVLibraryViewController::GVLibraryViewController(std::shared_ptr<GVLibraryBooksDataSource> dataSource)
    : m_dataSource(std::move(dataSource))
    , m_editingObserver(std::make_shared<EditingObserver>(*this))
{
    initializeClass();
    setTheme(nullptr);
}

GVLibraryViewController::~GVLibraryViewController()
{
    pf::NotificationCenter::defaultCenter()->removeObserver(this);
    // The destructor names its own class's version because any subclass part is already gone. It
    // also runs when no view was ever loaded, so releaseViews has to cope with null members.
    GVLibraryViewController::releaseViews();
}

void GVLibraryViewController::initializeClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::Dictionary defaults;
        // A registered default is just a fallback: a view type the user has chosen before takes
        // precedence over it.
        defaults.set(GVLibraryViewControllerObjectViewTypeKey, pf::Value(int64_t(shelfViewType)));
        pf::UserDefaults::standard()->registerDefaults(defaults);
        // The selector names must match the strings given to titledItem and addTarget, since the
        // controls reach these methods by name.
        pf::ClassRegistry::shared().registerClass<GVLibraryViewController>(
            "GVLibraryViewController", "GVViewController", [](pf::ClassBuilder<GVLibraryViewController>& builder) {
                addAction(builder, "toggleViewType:", &GVLibraryViewController::toggleViewType);
                addAction(builder, "viewSwitchPressed:", &GVLibraryViewController::viewSwitchPressed);
                addAction(builder, "editButtonPressed:", &GVLibraryViewController::editButtonPressed);
                addAction(builder, "doneButtonPressed:", &GVLibraryViewController::doneButtonPressed);
                addAction(builder, "deleteButtonPressed:", &GVLibraryViewController::deleteButtonPressed);
                addAction(builder, "selectAllButtonPressed:", &GVLibraryViewController::selectAllButtonPressed);
                addAction(builder, "deselectAllButtonPressed:", &GVLibraryViewController::deselectAllButtonPressed);
                addAction(builder, "storeButtonPressed:", &GVLibraryViewController::storeButtonPressed);
                addAction(builder, "moveButtonPressed:", &GVLibraryViewController::moveButtonPressed);
            });
    });
}

void GVLibraryViewController::observeNotifications()
{
    // The notification center keeps the block. A strong reference in it would keep the container
    // alive, and the destructor that removes the registration would not run.
    std::weak_ptr<GVLibraryViewController> weak = self();
    // Any context, on whatever thread saved it.
    pf::NotificationCenter::defaultCenter()->addObserver(
        this, [weak](const pf::Notification&) { queueToolbarUpdate(weak); },
        pf::ManagedObjectContextDidSaveNotification, nullptr);
}

void GVLibraryViewController::managedObjectContextDidSave(const pf::Notification&)
{
    queueToolbarUpdate(weak_from_this());
}

void GVLibraryViewController::queueToolbarUpdate(std::weak_ptr<pf::Object> weak)
{
    // Only the weak reference travels: the container is locked, used and let go on the main thread alone.
    pf::dispatch::Queue::main()->async([weak = std::move(weak)] {
        // A container that has gone before the block runs is skipped.
        if (auto object = weak.lock())
            std::static_pointer_cast<GVLibraryViewController>(object)->_updateToolbarItems(false);
    });
}

// MARK: Life and view

void GVLibraryViewController::loadView()
{
    auto root = pf::View::create();
    root->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    // Without a toolbar m_toolbar stays null, and the layout and item code checks for that.
    if (wantsToolbar()) {
        m_toolbar = GVToolbar::create();
        m_toolbar->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
    }
    m_contentView = pf::View::create();
    m_contentView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    if (m_toolbar) {
        root->addSubview(m_toolbar);
        // The content view goes under the toolbar, so the toolbar is drawn on top wherever the two
        // overlap.
        root->insertSubviewBelow(m_contentView, m_toolbar.get());
    } else {
        root->addSubview(m_contentView);
    }
    if (wantsBackdropView()) {
        // The root has to be clear, or its own colour would show in place of the backdrop.
        root->setBackgroundColor(pf::Color::clear());
        m_backdropView = View_GVAdditions::addBackdropView(*root);
    }
    setView(root);
}

void GVLibraryViewController::viewDidLoad()
{
    GVViewController::viewDidLoad();
    if (!isRel0700OrLater() && m_toolbar && theme())
        theme()->stylizeToolbar(*m_toolbar);
    // Relies on loadView having made the content view, which receives the item controller's view.
    // Final sizes come later, from _updateFrames in viewWillAppear.
    setTopViewController(viewControllerForViewType(viewType()));
    // The block holds a bare pointer, so the registration must go before the container does.
    // releaseViews removes it, and the destructor calls that too.
    pf::NotificationCenter::defaultCenter()->addObserver(
        this, [this](const pf::Notification& notification) { applicationWillResignActive(notification); },
        pf::ApplicationWillResignActiveNotification, nullptr);
}

void GVLibraryViewController::viewWillAppear(bool animated)
{
    GVViewController::viewWillAppear(animated);
    // Frames come before items, because the item update sizes the search field from the root view.
    // The item controller hears last, once its surroundings are in place.
    _updateFrames();
    _updateToolbarItems(animated);
    // Appearance calls are passed on by hand, here and in the next three methods.
    // setTopViewController sends the same calls itself when it swaps controllers on screen.
    if (m_topViewController)
        m_topViewController->viewWillAppear(animated);
}

void GVLibraryViewController::viewDidAppear(bool animated)
{
    GVViewController::viewDidAppear(animated);
    if (m_topViewController)
        m_topViewController->viewDidAppear(animated);
    std::weak_ptr<GVLibraryViewController> weak = self();
    // Deferred to a later turn of the main queue, so this appearance call finishes first. The weak
    // reference lets the container go in the meantime.
    pf::dispatch::Queue::main()->async([weak] {
        if (auto controller = weak.lock())
            controller->_setDoneLaunching();
    });
}

void GVLibraryViewController::viewWillDisappear(bool animated)
{
    GVViewController::viewWillDisappear(animated);
    if (m_topViewController)
        m_topViewController->viewWillDisappear(animated);
}

void GVLibraryViewController::viewDidDisappear(bool animated)
{
    GVViewController::viewDidDisappear(animated);
    if (m_topViewController)
        m_topViewController->viewDidDisappear(animated);
}

bool GVLibraryViewController::shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation orientation)
{
    // With no item controller to ask, any orientation is accepted.
    return m_topViewController ? m_topViewController->shouldAutorotateToInterfaceOrientation(orientation) : true;
}

void GVLibraryViewController::viewWillTransitionToSize(pf::Size size, pf::TransitionCoordinator& coordinator)
{
    GVViewController::viewWillTransitionToSize(size, coordinator);
    double duration = coordinator.transitionDuration();
    // The status bar has turned already; the container still knows where it came from.
    auto target = pf::Application::sharedApplication()->statusBarOrientation();
    auto source = interfaceOrientation();
    // Both blocks keep this same controller, so one that was told of the rotation's start is also
    // told of its end, even if the view type changes in between.
    auto top = m_topViewController;
    if (top)
        top->willRotateToInterfaceOrientation(target, duration);
    std::weak_ptr<GVLibraryViewController> weak = self();
    coordinator.animateAlongsideTransition(
        [weak, top, target, duration] {
            // The new frames come first, since the embedded search field takes its width from the
            // root view.
            if (auto controller = weak.lock()) {
                controller->_updateFrames();
                controller->_updateToolbarItems(false);
            }
            if (top)
                top->willAnimateRotationToInterfaceOrientation(target, duration);
        },
        [top, source] {
            if (top)
                top->didRotateFromInterfaceOrientation(source);
        });
}

void GVLibraryViewController::applicationWillResignActive(const pf::Notification&)
{
    // Leaving the foreground ends editing without animation, and the selection is dropped with it.
    setEditing(false, false);
}

void GVLibraryViewController::releaseViews()
{
    auto& center = *pf::NotificationCenter::defaultCenter();
    // Removed by name, so that views loaded again do not register twice and the save observer from
    // observeNotifications stays in place until the destructor.
    center.removeObserver(this, pf::ApplicationWillResignActiveNotification);
    // The data source is shared and can outlive these views, so it must let go of the item
    // controller first.
    if (m_dataSource)
        m_dataSource->setDelegate(nullptr);
    // The loop walks the addresses of the two members so that reset clears the members themselves,
    // not copies. Both controllers are detached, including the one not on screen.
    for (auto* controller : { &m_bookListController, &m_bookshelfController }) {
        if (*controller) {
            (*controller)->setDelegate(nullptr);
            (*controller)->setDataSource(nullptr);
        }
        controller->reset();
    }
    m_backdropView.reset();
    // m_topViewController still owns its controller although the loop above dropped the cached
    // reference, so the observer can be removed before the last reference held here goes.
    if (m_topViewController)
        pf::removeObserver(*m_topViewController, m_editingObserver.get(), editingKey);
    m_topViewController.reset();
    m_toolbar.reset();
    m_contentView.reset();
    m_storeBarButtonItem.reset();
    m_viewTypeSwitch.reset();
    m_viewTypeBarButtonItem.reset();
    m_appTitleLabel.reset();
    m_doneBarButtonItem.reset();
    m_editBarButtonItem.reset();
    m_loadingBarButtonItem.reset();
    m_deleteBarButtonItem.reset();
    // The selection goes together with the views; bookEditingSet makes a new set on demand.
    m_bookEditingSet.reset();
    GVViewController::releaseViews();
}

// MARK: View type

int64_t GVLibraryViewController::viewType() const
{
    // Just the list value is taken as it is. Anything else, an unknown number included, reads as
    // the shelf.
    auto stored = pf::UserDefaults::standard()->integerForKey(GVLibraryViewControllerObjectViewTypeKey);
    // A value written from outside (or by an older build) must still leave an item controller on screen.
    return stored == listViewType ? listViewType : shelfViewType;
}

void GVLibraryViewController::setViewType(int64_t type)
{
    // Unknown types are refused and the current type is ignored, so a repeated tap on the same
    // segment causes no reload.
    if ((type != shelfViewType && type != listViewType) || type == viewType())
        return;
    // The type is stored before the rest because the switch is set from viewType(), which reads
    // the stored value back.
    pf::UserDefaults::standard()->setInteger(type, GVLibraryViewControllerObjectViewTypeKey);
    updateSwitchForViewType();
    auto controller = viewControllerForViewType(type);
    // Carries the search text over to the other controller. No search starts here, as the swap
    // below reloads the data and sets the predicate.
    controller->setSearchTextWithoutSearching(m_searchText);
    setTopViewController(controller);
    // The embedded items are given to whichever controller is on top, so the new one has to
    // receive them now.
    _updateToolbarItems(false);
}

void GVLibraryViewController::toggleViewType(const pf::ObjectRef&)
{
    setViewType(viewType() == shelfViewType ? listViewType : shelfViewType);
}

void GVLibraryViewController::viewSwitchPressed(const pf::ObjectRef& sender)
{
    // The segment index is used directly as the view type, so the order of the segments must agree
    // with the type constants. A sender of another kind, or null, is ignored.
    if (auto control = std::dynamic_pointer_cast<pf::SegmentedControl>(sender))
        setViewType(control->selectedSegmentIndex());
}

// Builds the wanted controller on first use, so the other one costs nothing until the user
// switches to it. An unknown type gives null.
std::shared_ptr<GVLibraryBooksViewController> GVLibraryViewController::viewControllerForViewType(int64_t type)
{
    if (type == listViewType)
        return listViewController();
    if (type == shelfViewType)
        return shelfViewController();
    return nullptr;
}

void GVLibraryViewController::wire(GVLibraryBooksViewController& controller)
{
    // Runs once per controller, right after it is made and before setTopViewController asks for
    // its view, so delegate, data source and theme are in place by then.
    controller.setDelegate(std::static_pointer_cast<GVLibraryBooksViewControllerDelegate>(self()));
    controller.setDataSource(m_dataSource);
    controller.setTheme(theme());
}

std::shared_ptr<GVLibraryBooksViewController> GVLibraryViewController::listViewController()
{
    // The controller is kept after a switch, so coming back finds the same one; releaseViews ends
    // that.
    if (!m_bookListController) {
        m_bookListController = makeListViewController();
        wire(*m_bookListController);
    }
    return m_bookListController;
}

std::shared_ptr<GVLibraryBooksViewController> GVLibraryViewController::shelfViewController()
{
    if (!m_bookshelfController) {
        m_bookshelfController = makeShelfViewController();
        wire(*m_bookshelfController);
    }
    return m_bookshelfController;
}

std::shared_ptr<GVLibraryBooksViewController> GVLibraryViewController::makeListViewController()
{
    return GVLibraryBooksListViewController::create();
}

std::shared_ptr<GVLibraryBooksViewController> GVLibraryViewController::makeShelfViewController()
{
    auto shelf = GVLibraryBookshelfViewController::create();
    // The image configuration is passed on at creation, before the shelf gets its data source or
    // is asked for its view.
    shelf->setBookshelfImageConfiguration(m_bookshelfImageConfiguration);
    return shelf;
}

void GVLibraryViewController::setTopViewController(const std::shared_ptr<GVLibraryBooksViewController>& controller)
{
    // Going on with the same controller would remove its view and send it a disappearance and an
    // appearance for nothing.
    if (controller == m_topViewController)
        return;
    // This reference keeps the old controller alive until it has had its last disappearance call.
    auto old = m_topViewController;
    if (m_dataSource) {
        // The new controller becomes the delegate before the reload, so that it and not the old
        // one hears of the result.
        m_dataSource->setDelegate(controller);
        m_dataSource->reloadData();
    }
    if (controller) {
        controller->view()->setFrame(m_contentView ? m_contentView->bounds() : pf::Rect());
        controller->setMainPredicate(currentPredicate());
    }
    // Read once, so that both halves of the swap agree and each "will" call is matched by its
    // "did" call.
    bool visible = isVisible();
    if (visible) {
        if (old)
            old->viewWillDisappear(false);
        if (controller)
            controller->viewWillAppear(false);
    }
    // The observer leaves the old controller while m_topViewController still names it, and joins
    // the new one after that member has changed.
    if (old)
        pf::removeObserver(*old, m_editingObserver.get(), editingKey);
    m_topViewController = controller;
    if (controller) {
        // The new controller takes over the container's editing state before it is observed, so
        // this push is not reported back as a change of its own.
        controller->setEditing(isEditing(), false);
        pf::addObserver(*controller, m_editingObserver, editingKey, 0);
    }
    // A view that was never loaded cannot be in the content view, so there is nothing to remove.
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    if (controller && m_contentView)
        m_contentView->addSubview(controller->view());
    if (visible) {
        if (old)
            old->viewDidDisappear(false);
        if (controller)
            controller->viewDidAppear(false);
    }
}

void GVLibraryViewController::_updateViewTypeSwitch()
{
    // The switch is made on demand, so there may be none yet; _viewTypeBarButtonItem calls this
    // again once it has made one.
    if (m_viewTypeSwitch)
        m_viewTypeSwitch->setSelectedSegmentIndex(viewType());
    updateSwitchForViewType();
}

// MARK: Editing and selection

void GVLibraryViewController::setEditing(bool editing, bool animated)
{
    if (editing != isEditing()) {
        // The selection is emptied while the container still counts as editing, so the toolbar
        // update below already finds nothing selected.
        if (!editing)
            clearBookEditingSet();
        // The container changes its own state before telling the item controller. The change
        // reported back by EditingObserver then finds equal states and does not rebuild the
        // toolbar a second time.
        GVViewController::setEditing(editing, animated);
        if (m_topViewController)
            m_topViewController->setEditing(editing, animated);
        _updateToolbarItems(true);
    } else if (m_topViewController) {
        // The state is passed on even when the container's own is unchanged, which brings an item
        // controller that differs back into line.
        m_topViewController->setEditing(editing, animated);
    }
    // Multiple selection ends with every request to stop editing, including one that finds the
    // container not editing.
    if (!editing && m_topViewController)
        m_topViewController->setMultiselectEnabled(false);
}

void GVLibraryViewController::topControllerEditingChanged(GVLibraryBooksViewController& controller)
{
    setEditing(controller.isEditing(), false);
}

bool GVLibraryViewController::shouldShowEditingControls() const
{
    // Editing alone is not enough: without multiple selection the ordinary toolbar stays.
    return isEditing() && m_topViewController && m_topViewController->isMultiselectEnabled();
}

void GVLibraryViewController::editButtonPressed(const pf::ObjectRef&)
{
    // When editing is on without multiple selection, asking for editing again would count as no
    // change and leave the toolbar as it was. Stopping first turns the last call into a real
    // change that swaps the items.
    if (isEditing() && m_topViewController && !m_topViewController->isMultiselectEnabled())
        setEditing(false, false);
    // Has to follow the stop above, which switches multiple selection off, and precede the start
    // below, whose toolbar update asks whether it is on.
    if (m_topViewController)
        m_topViewController->setMultiselectEnabled(true);
    setEditing(true, true);
}

void GVLibraryViewController::doneButtonPressed(const pf::ObjectRef&)
{
    setEditing(false, true);
    if (viewType() != listViewType)
        return;
    // The cast gives null when the list was never made or is of another class, and the reload is
    // then skipped.
    if (auto list = std::dynamic_pointer_cast<GVLibraryBooksListViewController>(m_bookListController)) {
        if (auto table = list->tableView())
            table->reloadData();
    }
}

void GVLibraryViewController::deleteButtonPressed(const pf::ObjectRef&)
{
    // Besides stopping an empty request, this check guarantees that bookDeletingSubset has a value
    // to dereference below.
    if (!isEditing() || !anyBooksDeletable())
        return;
    if (m_topViewController) {
        // Takes the focus from the search field, and with it the keyboard, before the warning
        // comes up.
        if (auto field = m_topViewController->searchField())
            field->resignFirstResponder();
    }
    // The warning gets a copy of the selection that lasts until the call returns, not the live
    // set.
    deleteObjectsWarning(*bookDeletingSubset());
}

void GVLibraryViewController::selectAllButtonPressed(const pf::ObjectRef&)
{
    // The old selection is dropped first, so objects that the item controller no longer lists do
    // not stay selected.
    bookEditingSet().clear();
    auto all = m_topViewController ? m_topViewController->allObjects() : std::nullopt;
    if (!all || all->empty())
        return;
    bookEditingSet().insert(all->begin(), all->end());
    // The pointer needs no check here: a non-empty list can only have come from the top
    // controller.
    m_topViewController->repopulateDisplay();
    _updateToolbarItems(true);
}

void GVLibraryViewController::deselectAllButtonPressed(const pf::ObjectRef&)
{
    bookEditingSet().clear();
    if (m_topViewController)
        m_topViewController->repopulateDisplay();
    _updateToolbarItems(true);
}

GVLibraryViewController::ObjectSet& GVLibraryViewController::bookEditingSet()
{
    // Made on first use. The const queries test the pointer instead and treat a missing set as an
    // empty one.
    if (!m_bookEditingSet)
        m_bookEditingSet = std::make_unique<ObjectSet>();
    return *m_bookEditingSet;
}

bool GVLibraryViewController::isBookSelected(const pf::ManagedObjectRef& object) const
{
    return m_bookEditingSet && m_bookEditingSet->count(object);
}

void GVLibraryViewController::toggleBookEditing(const pf::ManagedObjectRef& object)
{
    auto& selection = bookEditingSet();
    // erase returns how many objects it removed: 1 means the object was selected and is now out, 0
    // means it was not and has to be added.
    if (!selection.erase(object))
        selection.insert(object);
    _updateToolbarItems(true);
}

bool GVLibraryViewController::isEveryBookSelected()
{
    if (!m_bookEditingSet || m_bookEditingSet->empty() || !m_topViewController)
        return false;
    auto all = m_topViewController->allObjects();
    // Compares counts, not members: 3 selected of 3 listed gives true, 3 of 5 gives false. A
    // missing list counts as 0, which cannot equal a selection already known to be non-empty.
    return m_bookEditingSet->size() == (all ? all->size() : 0);
}

// An empty selection is answered with no value rather than an empty set, so callers must check
// before they dereference.
std::optional<GVLibraryViewController::ObjectSet> GVLibraryViewController::bookDeletingSubset() const
{
    if (!anyBooksDeletable())
        return std::nullopt;
    return *m_bookEditingSet;
}

bool GVLibraryViewController::anyBooksDeletable() const
{
    return m_bookEditingSet && !m_bookEditingSet->empty();
}

// MARK: Item controller delegate

void GVLibraryViewController::libraryBooksViewControllerDidSelectObject(
    GVLibraryBooksViewController&, const pf::ManagedObjectRef& object)
{
    // A tap selects or deselects as soon as the container is editing, even if multiple selection
    // is off; otherwise it goes on to opening the book.
    if (isEditing())
        toggleBookEditing(object);
    else
        _canOpenBook(object);
}

void GVLibraryViewController::libraryBooksViewControllerSearchTextDidChange(
    GVLibraryBooksViewController&, const pf::String& text)
{
    _updateToolbarItems(true);
    // Kept for setViewType, which hands it to the next controller. The title update above reads
    // the search field itself and does not need it.
    m_searchText = text;
}

// MARK: Cover queries

std::shared_ptr<pf::Image> GVLibraryViewController::coverImageForObject(const pf::ManagedObjectRef& object)
{
    // This and the following queries are answered by the controller on top, as positions differ
    // between list and shelf. Without one the result is null or a default rectangle.
    return m_topViewController ? m_topViewController->coverImageForObject(object) : nullptr;
}

pf::Rect GVLibraryViewController::coverRectForObject(const pf::ManagedObjectRef& object)
{
    return m_topViewController ? m_topViewController->coverRectForObject(object) : pf::Rect();
}

pf::Rect GVLibraryViewController::coverRectForObject(const pf::ManagedObjectRef& object, bool* generic)
{
    // Without a top controller the flag is not written, so a caller should give it a value
    // beforehand.
    return m_topViewController ? m_topViewController->coverRectForObject(object, generic) : pf::Rect();
}

pf::Rect GVLibraryViewController::shadowRectForObject(const pf::ManagedObjectRef& object)
{
    return m_topViewController ? m_topViewController->shadowRectForObject(object) : pf::Rect();
}

void GVLibraryViewController::setEmptySpot(bool empty, const pf::ManagedObjectRef& object)
{
    if (m_topViewController)
        m_topViewController->setEmptySpot(empty, object);
}

void GVLibraryViewController::scrollToMakeObjectVisible(const pf::ManagedObjectRef& object)
{
    if (m_topViewController)
        m_topViewController->scrollToMakeObjectVisible(object);
}

// MARK: Toolbar

int64_t GVLibraryViewController::positionForBar(const pf::View* bar) const
{
    // The null test matters when there is no toolbar: a null bar would otherwise compare equal to
    // it.
    return bar && bar == m_toolbar.get() ? 3 : 0;
}

void GVLibraryViewController::_updateFrames()
{
    if (!isViewLoaded() || !m_contentView)
        return;
    auto bounds = view()->bounds();
    if (!m_toolbar) {
        m_contentView->setFrame(bounds);
        return;
    }
    // The toolbar takes its size first, because the content starts at its lower edge. With the
    // toolbar at y 20 and 44 high in a root 480 high, the content starts at 64 and is 416 high.
    m_toolbar->sizeToFit();
    auto toolbarFrame = m_toolbar->frame();
    double bottom = toolbarFrame.origin.y + toolbarFrame.size.height;
    m_contentView->setFrame({ { bounds.origin.x, bottom }, { bounds.size.width, bounds.size.height - bottom } });
}

void GVLibraryViewController::_updateToolbarItems(bool animated)
{
    // Updates can arrive from a save notification at any time, and they must not touch toolbar or
    // items before there is a view.
    if (!isViewLoaded())
        return;
    if (m_toolbar)
        m_toolbar->sizeToFit();
    if (shouldShowEditingControls())
        _updateEditingToolbarItems(animated);
    else
        _updateNonEditingToolbarItems(animated);
    _updateToolbarShadowForViewType();
}

void GVLibraryViewController::_updateNonEditingToolbarItems(bool animated)
{
    GVBarButtonItems left, right;
    std::shared_ptr<pf::View> titleView;
    if (isPad()) {
        // On a pad the view switch and the edit button share the right side; otherwise the switch
        // moves into the embedded items and the bar has no title view.
        left = itemsOrNone(_storeBarButtonItem());
        titleView = _appTitleLabel();
        right = GVBarButtonItemsMake({ _viewTypeBarButtonItem(), _editBarButtonItem() });
    } else {
        left = GVBarButtonItemsMake({ _editBarButtonItem() });
        right = itemsOrNone(_storeBarButtonItem());
    }
    // Must come before the next line: it raises an exception when there is no top controller,
    // which is why the pointer is used there without a check.
    auto embedded = _embeddedToolbarItems();
    m_topViewController->setEmbeddedToolbarItems(embedded);
    _updateViewTypeSwitch();
    _updateTopBarWithLeftItems(left, titleView, right, animated);
}

void GVLibraryViewController::_updateTopBarWithLeftItems(
    GVBarButtonItems left, std::shared_ptr<pf::View> titleView, GVBarButtonItems right, bool)
{
    // Without a toolbar the prepared items are dropped, but the embedded ones have already gone to
    // the item controller.
    if (!m_toolbar)
        return;
    m_toolbar->setLeftItems(std::move(left));
    m_toolbar->setTitleView(std::move(titleView));
    m_toolbar->setRightItems(std::move(right));
}

void GVLibraryViewController::_updateToolbarShadowForViewType()
{
    // The image is drawn once and stays on the toolbar, so later updates stop here.
    if (!m_toolbar || m_toolbar->shadowImage())
        return;
    double side = GVRoundToPixel(0.5);
    // If no drawing context can be opened the shadow stays unset, and the next toolbar update
    // tries again.
    if (!pf::ImageContext::begin({ side, side }, true, pf::Screen::mainScreen()->scale()))
        return;
    pf::ImageContext::current()->setFillColor(Color_GVAdditions::colorWithHexValue(toolbarShadowColor));
    pf::ImageContext::current()->fillRect({ { 0, 0 }, { side, side } });
    // The image has to be taken before end closes the context it is drawn in.
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    m_toolbar->setShadowImage(std::move(image));
}

void GVLibraryViewController::_updateForLibraryLoadChange()
{
    // The new predicate goes in before the display is filled again, so that the refreshed items
    // already follow it.
    if (m_topViewController)
        m_topViewController->setMainPredicate(currentPredicate());
    _updateToolbarItems(true);
    if (m_topViewController)
        m_topViewController->repopulateDisplay();
}

GVTheme& GVLibraryViewController::styler()
{
    if (theme())
        return *theme();
    // Made when first needed and shared by all containers without a theme. Being static, it stays
    // valid for the reference returned.
    static auto fallback = GVTheme::create();
    return *fallback;
}

std::shared_ptr<pf::BarButtonItem> GVLibraryViewController::_viewTypeBarButtonItem()
{
    if (!m_viewTypeBarButtonItem) {
        m_viewTypeSwitch = std::make_shared<pf::SegmentedControl>();
        styler().stylizeSegmentedControl(*m_viewTypeSwitch);
        bool phone = !isPad();
        // On a phone the two contents move one point apart, the first to -1 and the second to 1;
        // on a pad they keep their horizontal place. Both are raised by one point.
        m_viewTypeSwitch->setContentOffsetForSegmentAtIndex({ phone ? -1.0 : 0.0, -1 }, 0);
        m_viewTypeSwitch->setContentOffsetForSegmentAtIndex({ phone ? 1.0 : 0.0, -1 }, 1);
        m_viewTypeSwitch->addTarget(self(), "viewSwitchPressed:", pf::ControlEventValueChanged);
        m_viewTypeSwitch->setExclusiveTouch(true);
        // Sets the segment from the stored type. Should that send the action, setViewType would
        // see the current type and do nothing.
        _updateViewTypeSwitch();
        m_viewTypeBarButtonItem = pf::BarButtonItem::createWithCustomView(m_viewTypeSwitch);
        // The width is set explicitly because _embeddedToolbarItems reads it back to work out the
        // room left for the search field.
        m_viewTypeBarButtonItem->setWidth(viewSwitchItemWidth);
    }
    return m_viewTypeBarButtonItem;
}

std::shared_ptr<pf::BarButtonItem> GVLibraryViewController::titledItem(
    const char* titleKey, const char* action, double width, void (GVTheme::*stylize)(pf::BarButtonItem&))
{
    // The action is looked up by name on the container, so it has to be one that initializeClass
    // registers.
    auto item = pf::BarButtonItem::create(localized(titleKey), pf::BarButtonItemStyle::Bordered, self(), action);
    item->setWidth(width);
    (styler().*stylize)(*item);
    return item;
}

std::shared_ptr<pf::BarButtonItem> GVLibraryViewController::_doneBarButtonItem()
{
    if (!m_doneBarButtonItem)
        m_doneBarButtonItem = titledItem(
            "Library_Done", "doneButtonPressed:", doneAndEditItemWidth, &GVTheme::stylizeBarButtonItemBlue);
    return m_doneBarButtonItem;
}

std::shared_ptr<pf::BarButtonItem> GVLibraryViewController::_editBarButtonItem()
{
    if (!m_editBarButtonItem)
        m_editBarButtonItem
            = titledItem("Library_Edit", "editButtonPressed:", doneAndEditItemWidth, &GVTheme::stylizeBarButtonItem);
    return m_editBarButtonItem;
}

std::shared_ptr<pf::BarButtonItem> GVLibraryViewController::_deleteBarButtonItem()
{
    if (!m_deleteBarButtonItem)
        m_deleteBarButtonItem
            = titledItem("Library_Delete", "deleteButtonPressed:", 0, &GVTheme::stylizeBarButtonItemRed);
    // The item is cached but the selection changes, so its enabled state is worked out again on
    // each request.
    m_deleteBarButtonItem->setEnabled(anyBooksDeletable());
    return m_deleteBarButtonItem;
}

std::shared_ptr<pf::BarButtonItem> GVLibraryViewController::_loadingBarButtonItem()
{
    if (m_loadingBarButtonItem)
        return m_loadingBarButtonItem;
    auto artwork = pf::Image::named("nav-button.png");
    auto background = GVToolbarItemBackground::create(artwork ? artwork->stretchable(5, 5) : nullptr);
    background->setContentMode(pf::ViewContentMode::ScaleToFill);
    auto spinner = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::White);
    // All four margins are flexible, so the spinner stays centred if the background changes size.
    spinner->setAutoresizingMask(pf::ViewAutoresizingFlexibleLeftMargin | pf::ViewAutoresizingFlexibleRightMargin
        | pf::ViewAutoresizingFlexibleTopMargin | pf::ViewAutoresizingFlexibleBottomMargin);
    spinner->layer().setShadowOffset({ 0, -1 });
    spinner->layer().setShadowOpacity(0.4);
    spinner->layer().setShadowRadius(0);
    spinner->startAnimating();
    // Where the edit button is drawn: its own view, or the one the bar made for it.
    auto editView = _editBarButtonItem()->view();
    // The spinner's background copies the edit button's frame, so the bar does not shift when one
    // replaces the other. With no view to measure, it gets a default frame.
    background->setFrame(editView ? editView->frame() : pf::Rect());
    auto frame = background->bounds();
    auto spinnerSize = spinner->frame().size;
    // Centres the spinner on whole points: in a 50 by 30 background a 20 by 20 spinner lands at
    // 15, 5.
    spinner->setFrame({ { std::round((frame.size.width - spinnerSize.width) / 2),
                            std::round((frame.size.height - spinnerSize.height) / 2) },
        spinnerSize });
    background->addSubview(spinner);
    m_loadingBarButtonItem = pf::BarButtonItem::createWithCustomView(background);
    m_loadingBarButtonItem->setWidth(background->frame().size.width);
    m_loadingBarButtonItem->setStyle(pf::BarButtonItemStyle::Bordered);
    return m_loadingBarButtonItem;
}

pf::String GVLibraryViewController::_titleBarText() const
{
    return pf::Bundle::mainBundle()->bundleName();
}

pf::String GVLibraryViewController::_searchTitleBarText() const
{
    return localized("Library_Search_Results");
}

pf::String GVLibraryViewController::_editModeTitleBarText()
{
    // A phone shows no title while editing, so the text is empty there.
    if (isPhone())
        return pf::String();
    size_t count = m_bookEditingSet ? m_bookEditingSet->size() : 0;
    if (count == 0)
        return localized("Library_Select_Items");
    // One selected object takes the singular text and two or more the plural; zero has already
    // been answered with the prompt. The number is put in as localized text.
    auto format = localized(count == 1 ? "Library_Single_Selected_Item_Count" : "Library_Multiple_Selected_Item_Count");
    return pf::format(format, GVAccessibilityLocalizedNumber(pf::Value(uint64_t(count))));
}

std::shared_ptr<pf::Label> GVLibraryViewController::_appTitleLabel()
{
    // The look is set up once, while the text below is chosen anew on each call because the label
    // is reused.
    if (!m_appTitleLabel) {
        m_appTitleLabel = pf::Label::create();
        m_appTitleLabel->setText(_titleBarText());
        m_appTitleLabel->setTextColor(pf::Color::rgb(98 / 255.0, 40 / 255.0, 0));
        m_appTitleLabel->setShadowColor(pf::Color::rgb(228 / 255.0, 200 / 255.0, 158 / 255.0));
        m_appTitleLabel->setShadowOffset({ 0, 1 });
        m_appTitleLabel->setFont(pf::Font::boldSystemFont(20));
        m_appTitleLabel->setBackgroundColor(pf::Color::clear());
        m_appTitleLabel->setOpaque(false);
        m_appTitleLabel->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
        m_appTitleLabel->setTextAlignment(pf::Label::Alignment::Center);
        m_appTitleLabel->sizeToFit();
    }
    auto field = m_topViewController ? m_topViewController->searchField() : nullptr;
    // Editing wins over a search, and a search over the plain title. Text in the field is what
    // counts as a search.
    if (shouldShowEditingControls())
        m_appTitleLabel->setText(_editModeTitleBarText());
    else if (field && !field->text().isEmpty())
        m_appTitleLabel->setText(_searchTitleBarText());
    else
        m_appTitleLabel->setText(_titleBarText());
    return m_appTitleLabel;
}

std::shared_ptr<pf::BarButtonItem> GVLibraryViewController::_searchBarItem()
{
    return m_topViewController ? m_topViewController->searchBarItem() : nullptr;
}

GVBarButtonItems GVLibraryViewController::_embeddedToolbarItems()
{
    if (!m_topViewController)
        pf::Exception::raise(pf::InternalInconsistencyException, "topViewController is nil");
    auto search = _searchBarItem();
    double rootWidth = view()->bounds().size.width;
    if (isPad()) {
        // A third of the root, cut to whole points: 1024 gives 341. The flexible spaces on both
        // sides keep the field in the middle.
        search->setWidth(std::floor(rootWidth / 3));
        return GVBarButtonItemsMake(
            { space(pf::BarButtonSystemItem::FlexibleSpace), search, space(pf::BarButtonSystemItem::FlexibleSpace) });
    }
    // The switch is fetched first because its width is subtracted from the field's. With a root of
    // 320 the fixed parts leave 268, less the padding and the switch.
    auto viewSwitch = _viewTypeBarButtonItem();
    // A narrow root would otherwise give the field a negative width.
    search->setWidth(std::max(0.0, rootWidth - 26 - 14 - 12 - GVToolbarItemPadding - viewSwitch->width()));
    // The 14 and 12 here are the same ones subtracted from the search width above, so they have to
    // change together.
    return GVBarButtonItemsMake({ space(pf::BarButtonSystemItem::FixedSpace, 14), search, viewSwitch,
        space(pf::BarButtonSystemItem::FixedSpace, 12) });
}
