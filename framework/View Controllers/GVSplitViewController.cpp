/*
 * Holds two child controllers in two container views and computes their frames, and the divider's,
 * in one routine, _layout. A child may be set before or after the view loads: replaceChild
 * attaches its view at once if the containers exist, otherwise viewDidLoad does. Appearance and
 * rotation callbacks reach _layout through layoutUnlessDeferred, unless usesDidLayoutSubviews
 * moves that work to viewDidLayoutSubviews. Default sizes come from initCommon, which must run
 * after construction; create does both.
 */
#include "framework/View Controllers/GVSplitViewController.h"

#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "framework/Views/View+GVAdditions.h"
#include "platform/runtime/ClassRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace gv = ViewController_gv_ViewControllerContaining;

GVSplitViewController::GVSplitViewController(const pf::String& nibName)
    : GVViewController(nibName)
{
    static std::once_flag once;
    // The base constructor has already run and registered GVViewController, so the superclass
    // named here is known to the registry.
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVSplitViewController>("GVSplitViewController", "GVViewController");
    });
}

// The children are shared and may outlive this controller, so they are detached from it before its
// own references go.
GVSplitViewController::~GVSplitViewController()
{
    if (m_leftViewController)
        gv::gv_removeFromParentViewController(*m_leftViewController);
    if (m_rightViewController)
        gv::gv_removeFromParentViewController(*m_rightViewController);
}

std::shared_ptr<GVSplitViewController> GVSplitViewController::create(const pf::String& nibName)
{
    auto controller = std::make_shared<GVSplitViewController>(nibName);
    controller->initCommon();
    return controller;
}

// Writes the fields directly, without a layout, and overwrites earlier values, so call it before
// any custom setup. An instance made with make_shared alone keeps 0 for all three.
void GVSplitViewController::initCommon()
{
    GVViewController::initCommon();
    m_distance = 216;
    m_dividerWidth = 1;
    m_leftViewControllerWidth = 320;
}

// Goes to _layout directly, even with usesDidLayoutSubviews on; before the view loads the value is
// just stored.
void GVSplitViewController::setDistance(double distance)
{
    if (distance == m_distance)
        return;
    m_distance = distance;
    _layout();
}

void GVSplitViewController::setPortraitDistance(double distance)
{
    // The tolerance is absolute, about 2.2e-16. Near 216 neighbouring doubles lie some 2.8e-14
    // apart, so any real change at that size passes.
    if (std::fabs(distance - m_portraitDistance) <= std::numeric_limits<double>::epsilon())
        return;
    m_portraitDistance = distance;
    _layout();
}

// The slot is a reference to one of the two child fields, so the swap happens in place; a null
// controller empties the pane.
void GVSplitViewController::replaceChild(std::shared_ptr<pf::ViewController>& slot,
    const std::shared_ptr<pf::ViewController>& controller, const std::shared_ptr<pf::View>& container)
{
    if (controller == slot)
        return;
    if (slot) {
        // Asking isViewLoaded first avoids loading a view merely to remove it.
        if (slot->isViewLoaded())
            slot->view()->removeFromSuperview();
        gv::gv_removeFromParentViewController(*slot);
    }
    // The old child had to be detached above, since this assignment may drop the last reference to
    // it.
    slot = controller;
    if (!controller)
        return;
    // A child that arrives during editing picks up the current state here; later changes reach it
    // through setEditing.
    controller->setEditing(isEditing(), false);
    gv::gv_addChildViewController(*this, controller);
    // Without a loaded view there is nothing to attach to yet; viewDidLoad picks the child up from
    // its slot.
    if (isViewLoaded() && container) {
        auto view = controller->view();
        view->setFrame(container->bounds());
        container->addSubview(view);
    }
}

void GVSplitViewController::setLeftViewController(const std::shared_ptr<pf::ViewController>& controller)
{
    replaceChild(m_leftViewController, controller, m_leftContainerView);
}

void GVSplitViewController::setRightViewController(const std::shared_ptr<pf::ViewController>& controller)
{
    replaceChild(m_rightViewController, controller, m_rightContainerView);
}

void GVSplitViewController::loadView()
{
    auto root = pf::View::create();
    root->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    m_leftContainerView = pf::View::create();
    // With a flexible right margin the left column keeps its width when the root widens, and the
    // right container absorbs the difference.
    m_leftContainerView->setAutoresizingMask(
        pf::ViewAutoresizingFlexibleHeight | pf::ViewAutoresizingFlexibleRightMargin);
    root->addSubview(m_leftContainerView);
    m_rightContainerView = pf::View::create();
    m_rightContainerView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    root->addSubview(m_rightContainerView);
    if (isRel0700OrLater() && m_usesBackdropView) {
        m_backdropView = View_GVAdditions::addBackdropView(*root);
    }
    setView(root);
}

void GVSplitViewController::viewDidLoad()
{
    GVViewController::viewDidLoad();
    // Attaches children that were set before the containers existed. Calling view() on them makes
    // them load now.
    for (auto [child, container] : { std::pair { m_leftViewController, m_leftContainerView },
             std::pair { m_rightViewController, m_rightContainerView } }) {
        if (!child || !container)
            continue;
        auto view = child->view();
        view->setFrame(container->bounds());
        container->addSubview(view);
    }
    layoutUnlessDeferred();
}

void GVSplitViewController::layoutUnlessDeferred()
{
    if (!m_usesDidLayoutSubviews)
        _layout();
}

void GVSplitViewController::setDividerHidden(bool hidden)
{
    if (m_dividerView)
        m_dividerView->setHidden(hidden);
}

void GVSplitViewController::viewWillAppear(bool animated)
{
    GVViewController::viewWillAppear(animated);
    layoutUnlessDeferred();
}

void GVSplitViewController::viewDidAppear(bool animated)
{
    GVViewController::viewDidAppear(animated);
    // Also brings back a divider that a rotation callback left hidden.
    setDividerHidden(false);
}

void GVSplitViewController::viewDidLayoutSubviews()
{
    GVViewController::viewDidLayoutSubviews();
    if (m_usesDidLayoutSubviews)
        _layout();
}

void GVSplitViewController::willRotateToInterfaceOrientation(pf::InterfaceOrientation orientation, double duration)
{
    if (m_backdropView)
        m_backdropView->setHidden(true);
    GVViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (!m_showDividerDuringRotation)
        setDividerHidden(true);
    // The orientation argument plays no part in the layout: _layout asks isPortrait() and the
    // root's bounds, so each rotation stage uses what they report at that moment.
    layoutUnlessDeferred();
}

void GVSplitViewController::willAnimateRotationToInterfaceOrientation(
    pf::InterfaceOrientation orientation, double duration)
{
    GVViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (!m_showDividerDuringRotation)
        setDividerHidden(true);
    layoutUnlessDeferred();
}

void GVSplitViewController::didRotateFromInterfaceOrientation(pf::InterfaceOrientation orientation)
{
    if (m_backdropView)
        m_backdropView->setHidden(false);
    GVViewController::didRotateFromInterfaceOrientation(orientation);
    if (!m_showDividerDuringRotation)
        setDividerHidden(false);
    layoutUnlessDeferred();
}

// Both children must agree, and an empty pane counts as agreeing.
bool GVSplitViewController::shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation orientation)
{
    if (m_leftViewController && !m_leftViewController->shouldAutorotateToInterfaceOrientation(orientation))
        return false;
    return !m_rightViewController || m_rightViewController->shouldAutorotateToInterfaceOrientation(orientation);
}

void GVSplitViewController::setEditing(bool editing, bool animated)
{
    GVViewController::setEditing(editing, animated);
    if (m_leftViewController)
        m_leftViewController->setEditing(editing, animated);
    if (m_rightViewController)
        m_rightViewController->setEditing(editing, animated);
}

// The child controllers stay in their slots, so a later loadView and viewDidLoad can attach them
// to fresh containers. Dropping the divider makes the next _layout create one in the new root.
void GVSplitViewController::releaseViews()
{
    m_leftContainerView.reset();
    m_rightContainerView.reset();
    m_dividerView.reset();
    m_backdropView.reset();
    GVViewController::releaseViews();
}

void GVSplitViewController::_layout()
{
    // Testing isViewLoaded before view() keeps a setter from forcing the view to load.
    if (!isViewLoaded() || !m_leftContainerView || !m_rightContainerView)
        return;
    auto root = view();
    pf::Rect b = root->bounds();
    if (m_backdropView)
        m_backdropView->setFrame(b);
    // The left container's height is read here and written back unchanged below; it follows the
    // root through the autoresizing mask.
    pf::Rect l = m_leftContainerView->bounds();
    bool portrait = isPortrait();
    double wanted = portrait ? m_portraitDistance : m_distance;
    // The distance is clamped to the root: -5 becomes 0, and 2000 in a landscape root 1024 wide
    // becomes 1024. It stays 0 in portrait when ignoresDistanceInPortrait is set.
    double d = 0;
    if (!(portrait && m_ignoresDistanceInPortrait))
        d = std::max(0.0, std::min(wanted, portrait ? b.size.height : b.size.width));
    double w = std::max(0.0, m_dividerWidth);
    // Rounds the right area's start down to a whole point. A distance of 216.5 with a 1 point
    // divider gives 217, half a point under the divider's far edge.
    double s = std::floor(static_cast<float>(d + w));

    pf::Rect dividerFrame;
    // Side by side. With the defaults in a 1024 by 768 root, the left column is 216 wide, the
    // divider sits at x 216 and the right area starts at 217 with a width of 807.
    if (!portrait || m_showLeftViewInPortrait) {
        m_leftContainerView->setFrame(pf::Rect(l.origin.x, l.origin.y, d, l.size.height));
        if (m_leftViewController)
            m_leftViewController->view()->setFrame(m_leftContainerView->bounds());
        m_rightContainerView->setFrame(pf::Rect(b.origin.x + s, b.origin.y, b.size.width - s, b.size.height));
        dividerFrame = pf::Rect(b.origin.x + d, b.origin.y, w, b.size.height);
    } else {
        // A left column that has never had a width gets leftViewControllerWidth; otherwise it
        // keeps its last one. Placing it at minus its width, for example -320, puts its right edge
        // exactly at the root's left edge.
        double width = l.size.width == 0 ? m_leftViewControllerWidth : l.size.width;
        m_leftContainerView->setFrame(pf::Rect(-width, l.origin.y, width, l.size.height));
        if (m_leftViewController)
            m_leftViewController->view()->setFrame(m_leftContainerView->bounds());
        // With portraitDistance 0 and a 1 point divider in a 768 by 1024 root, the right area
        // starts at y 1 and is 1023 high.
        m_rightContainerView->setFrame(pf::Rect(b.origin.x, b.origin.y + s, b.size.width, b.size.height - s));
        dividerFrame = pf::Rect(b.origin.x, b.origin.y + d, b.size.width, w);
    }
    if (m_rightViewController)
        m_rightViewController->view()->setFrame(m_rightContainerView->bounds());

    // Added after the containers, so it lies above them where the rounding makes them overlap.
    if (!m_dividerView) {
        m_dividerView = std::make_shared<pf::ImageView>(pf::Rect());
        m_dividerView->setAutoresizingMask(pf::ViewAutoresizingFlexibleHeight);
        root->addSubview(m_dividerView);
    }
    // Colour and image are applied on each pass, which is how a changed setting reaches an
    // existing divider.
    m_dividerView->setBackgroundColor(m_dividerColor);
    m_dividerView->setImage(m_dividerImage);
    m_dividerView->setFrame(dividerFrame);
}
