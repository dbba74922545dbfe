/*
 * Keeps a list of media routes and shows it as rows of checkable cells, the picked route checked.
 * Rows are thrown away and made anew whenever the routes, the pick or the cell colour change, but
 * only once the view is loaded; until then the state is just stored, and loadView builds the rows
 * from it. A tap comes back through pickRouteAtIndex, which makes the pick, refreshes the check
 * marks and then tells the delegate.
 */
#include "platform/av/RoutePickerViewController.h"

#include "platform/ui/CheckableRow.h"

namespace pf {

RoutePickerViewController::RoutePickerViewController(int64_t style)
    : m_style(style)
{
    setPreferredContentSize({ preferredWidth, 0 });
}

void RoutePickerViewController::setTableCellsBackgroundColor(std::optional<Color> color)
{
    m_cellsBackground = std::move(color);
    if (isViewLoaded())
        rebuildRows();
}

void RoutePickerViewController::setRoutes(std::vector<MediaRoute> routes)
{
    m_routes = std::move(routes);
    // Three routes, for example, give a height of 150; an empty list gives 0.
    setPreferredContentSize({ preferredWidth, rowHeight * static_cast<double>(m_routes.size()) });
    if (isViewLoaded())
        rebuildRows();
    if (auto delegate = m_delegate.lock())
        delegate->routingViewControllerDidUpdateContents(*this);
}

void RoutePickerViewController::pickRouteAtIndex(size_t index)
{
    if (index >= m_routes.size())
        return;
    // The delegate may drop the last outside reference to the picker, so this one keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    // A copy, because the delegate may call setRoutes and replace the vector while it still uses
    // the route.
    MediaRoute route = m_routes[index];
    // Picked before the rows are rebuilt, since rebuildRows reads the check mark from the system's
    // pick.
    MediaRouteController::pickRoute(route);
    if (isViewLoaded())
        rebuildRows();
    if (auto delegate = m_delegate.lock())
        delegate->routingViewController(*this, route);
}

void RoutePickerViewController::showWavryDebugScreen()
{
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->routingViewControllerDidShowWavryDebugScreen(*this);
}

void RoutePickerViewController::loadView()
{
    // The view has to be set first, because rebuildRows adds its rows to it.
    setView(View::create(Rect({ 0, 0 }, { preferredWidth, rowHeight })));
    rebuildRows();
}

void RoutePickerViewController::rebuildRows()
{
    for (const auto& row : m_rows)
        row->removeFromSuperview();
    m_rows.clear();
    auto self = std::static_pointer_cast<RoutePickerViewController>(shared_from_this());
    if (!m_routeController)
        m_routeController = MediaRouteController::create("RoutePicker");
    const MediaRoute& picked = m_routeController->pickedRoute();
    for (size_t index = 0; index < m_routes.size(); ++index) {
        // The picker owns the rows and each row owns its action, so a strong pointer here would
        // make a cycle that keeps both alive.
        std::weak_ptr<RoutePickerViewController> weakSelf = self;
        auto row = CheckableRow::create(m_routes[index].name, m_routes[index] == picked, [weakSelf, index] {
            if (auto picker = weakSelf.lock())
                picker->pickRouteAtIndex(index);
        });
        row->setBackgroundColor(m_cellsBackground);
        view()->addSubview(row);
        m_rows.push_back(row);
    }
    view()->setNeedsLayout();
}

void RoutePickerViewController::viewWillLayoutSubviews()
{
    double width = view()->bounds().size.width;
    // Row 2 starts at 100 and is 49.5 high; the half point left over shows as a line between rows.
    for (size_t index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setFrame(Rect(0, rowHeight * static_cast<double>(index), width, rowHeight - 0.5));
}

} // namespace pf
