#pragma once

#include "platform/av/MediaRouteController.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

class RoutePickerViewController;

class RoutePickerViewControllerDelegate {
public:
    virtual ~RoutePickerViewControllerDelegate() = default;
    // The user picked a route; it is already the system's pick.
    virtual void routingViewController(RoutePickerViewController&, const MediaRoute&) { }
    // The list changed, and with it the preferred content size.
    virtual void routingViewControllerDidUpdateContents(RoutePickerViewController&) { }
    virtual void routingViewControllerDidShowWavryDebugScreen(RoutePickerViewController&) { }
};

// The media framework's route picker: a list of the routes the media can take, one row each, the picked one
// checked. A tap on a row picks its route (MediaRouteController::pickRoute) and tells the delegate. The routes are
// the stand-in's own, set by tests; the preferred content size follows them (rowHeight per route, 320 wide). Main
// thread only.
class RoutePickerViewController : public ViewController {
public:
    static constexpr double rowHeight = 50;
    static constexpr double preferredWidth = 320;

    explicit RoutePickerViewController(int64_t style);
    static std::shared_ptr<RoutePickerViewController> create(int64_t style)
    {
        return std::make_shared<RoutePickerViewController>(style);
    }

    int64_t style() const { return m_style; }
    // 0 audio, 1 video: which outputs are listed.
    int64_t itemType() const { return m_itemType; }
    void setItemType(int64_t type) { m_itemType = type; }
    bool includeMirroring() const { return m_includeMirroring; }
    void setIncludeMirroring(bool include) { m_includeMirroring = include; }
    // None leaves the cells clear.
    const std::optional<Color>& tableCellsBackgroundColor() const { return m_cellsBackground; }
    void setTableCellsBackgroundColor(std::optional<Color>);

    std::shared_ptr<RoutePickerViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<RoutePickerViewControllerDelegate>& delegate) { m_delegate = delegate; }

    const std::vector<MediaRoute>& routes() const { return m_routes; }
    // The stand-in's contents changing: the rows and the preferred content size follow, and the delegate hears.
    void setRoutes(std::vector<MediaRoute>);
    // What a tap on the row does; ignored out of range.
    void pickRouteAtIndex(size_t);
    // The picker showing its debug screen, as a long press would.
    void showWavryDebugScreen();

    void loadView() override;
    void viewWillLayoutSubviews() override;
    String className() const override { return "RoutePickerViewController"; }

private:
    void rebuildRows();

    int64_t m_style;
    int64_t m_itemType { 0 };
    bool m_includeMirroring { false };
    std::optional<Color> m_cellsBackground;
    std::weak_ptr<RoutePickerViewControllerDelegate> m_delegate;
    std::vector<MediaRoute> m_routes;
    std::vector<std::shared_ptr<View>> m_rows;
    // Only to read the system's pick.
    std::shared_ptr<MediaRouteController> m_routeController;
};

} // namespace pf
