/*
 * Draws two popover frames and a split view, each built inside a window on the virtual clock. The
 * popovers are set up through their own properties alone, while the split view also depends on the
 * orientation of the shared device, which is changed for the render and then restored. Flat
 * coloured views stand for content, so that the edges of each area can be seen.
 */
#include "framework/View Controllers/GVSplitViewController.h"
#include "framework/Views/GVPopoverBackgroundView.h"
#include "framework/Views/GVPopoverView.h"
#include "platform/device/Device.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <functional>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // Makes a plain coloured view; the caller may pass an empty frame when the view that receives
    // it does the sizing.
    std::shared_ptr<pf::View> swatch(const Rect& frame, const Color& color)
    {
        auto view = pf::View::create(frame);
        view->setBackgroundColor(color);
        return view;
    }

    std::shared_ptr<const pf::BitmapImage> popoverUpArrow()
    {
        return onVirtualClock([] {
            return renderInWindow({ 340, 220 }, [](pf::Window& window) {
                auto popover = GVPopoverView::create(Rect(20, 20, 300, 170));
                popover->setTemplateName("Dark");
                popover->setArrowDirection(1);
                popover->setArrowX(100);
                // The swatch starts with an empty frame, so the area it fills in the picture is
                // the one the popover gives its content.
                popover->setContentView(swatch(Rect(), Color::rgb(0.95, 0.9, 0.75)));
                window.addSubview(popover);
            });
        });
    }

    std::shared_ptr<const pf::BitmapImage> popoverBackgroundLeftArrow()
    {
        return onVirtualClock([] {
            return renderInWindow({ 240, 300 }, [](pf::Window& window) {
                auto background = GVPopoverBackgroundView::create(Rect(20, 20, 200, 260));
                background->setTemplateName("Dark");
                background->setArrowDirection(pf::PopoverArrowDirectionLeft);
                // The offset counts from the middle of the side, and negative values go up: the
                // background is 260 high, so its middle is at 130 and the arrow sits at 90 from
                // its top.
                background->setArrowOffset(-40);
                window.addSubview(background);
            });
        });
    }

    std::shared_ptr<const pf::BitmapImage> splitViewLandscape()
    {
        return onVirtualClock([] {
            auto& device = pf::Device::current();
            // Read before the change, because the device is shared and other drawings rely on its
            // orientation.
            auto savedOrientation = device.statusBarOrientation();
            // Set before the split view is created, so that it is landscape from its first layout
            // on.
            device.setStatusBarOrientation(pf::InterfaceOrientation::LandscapeLeft);
            auto render = renderInWindow({ 480, 320 }, [](pf::Window& window) {
                // In the 480-point window the left column takes 216 points, which leaves 264 for
                // the divider and the right area.
                auto split = GVSplitViewController::create();
                split->setDividerColor(Color::rgb(0.3, 0.3, 0.3));
                auto left = pf::ViewController::create();
                left->view()->setBackgroundColor(Color::rgb(0.8, 0.88, 0.96));
                auto right = pf::ViewController::create();
                right->view()->setBackgroundColor(Color::rgb(0.96, 0.92, 0.8));
                split->setLeftViewController(left);
                split->setRightViewController(right);
                // Both sides are in place before the split view becomes the root, so its first
                // layout already has two views to arrange.
                window.setRootViewController(split);
            });
            device.setStatusBarOrientation(savedOrientation);
            return render;
        });
    }

} // namespace

std::vector<Drawing> popoverDrawings()
{
    return {
        { "popover_view_up_arrow", "A popover frame in the Dark look with its arrow up at x 100, and its shadow",
            popoverUpArrow },
        { "popover_background_left_arrow",
            "A popover background with a left arrow: both slices mirrored and stacked, split 40 points above the "
            "middle",
            popoverBackgroundLeftArrow },
        { "split_view_landscape", "A split view in landscape: a 216-point column, the divider, the right area",
            splitViewLandscape },
    };
}

} // namespace Gallery
