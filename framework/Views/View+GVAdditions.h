#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>

// Snapshots, searches up and down the view tree, corner masks, the pop-up animation and debugging aids.
// Main thread only.
namespace View_GVAdditions {

// Corners of setRoundedCorners.
enum Corner : uint32_t { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };

// The view's layer rendered at the main screen's scale into a context of the bounds' size (opaque when the view
// is); null, after a log line, when the bounds are not larger than zero both ways.
std::shared_ptr<pf::Image> imageSnapshot(pf::View&);
// The layer rendered with no transform into an RGB bitmap (alpha last, premultiplied, big-endian) of the bounds'
// whole points, at scale 1; null for a view of zero size.
std::shared_ptr<pf::Image> snapshot_cg(pf::View&);

// The first direct subview of the kind; else, subview by subview, the first match of its own search.
std::shared_ptr<pf::View> subviewMatching(const pf::View&, const std::function<bool(const pf::View&)>& isOfClass);
template <typename T> std::shared_ptr<T> subviewOfClass(const pf::View& view)
{
    return std::dynamic_pointer_cast<T>(
        subviewMatching(view, [](const pf::View& candidate) { return dynamic_cast<const T*>(&candidate) != nullptr; }));
}
// The nearest superview of the kind, starting with the direct one (never the view itself).
template <typename T> std::shared_ptr<T> ancestorOfClass(const pf::View& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto match = std::dynamic_pointer_cast<T>(ancestor))
            return match;
    }
    return nullptr;
}

std::shared_ptr<pf::View> findFirstResponder(pf::View&);
// One line "%lu. %s\n" per responder from the view on, numbered from 1, to standard output.
void printResponderChain(pf::View&);

// Masks the layer to the bounds with the chosen corners (a sum of Corner) curved by the radius.
void setRoundedCorners(pf::View&, uint32_t corners, double radius);
// Scales the layer through 0.5, 1.2, 0.9 and 1 in 0.2 s under the key "popup", holding the end.
void attachPopUpAnimation(pf::View&);

void debugHighlightView(pf::View&);
void debugHighlightViewBlue(pf::View&);
void debugHighlightViewWithColor(pf::View&, const pf::Color&, double width);
pf::Color debugingBorderColor(pf::View&);
void setDebugingBorderColor(pf::View&, const std::optional<pf::Color>&);

// Whether the view covers a whole screen, turned a quarter only when it is in a window or `ignoreInWindowCheck`.
bool isViewSizeFullScreenInWindow(pf::View&, pf::Window* window, bool ignoreInWindowCheck);
// The rect moved so that its centre is its centre converted from `from`'s coordinates into the view's.
pf::Rect adjustRectCenter(pf::View&, const pf::Rect&, pf::View* from);

// Size classes of the trait collection: specified is not 0, compact 1, regular 2.
bool isHorizontallySpecified(const pf::View&);
bool isHorizontallyCompact(const pf::View&);
bool isHorizontallyRegular(const pf::View&);
bool isVerticallySpecified(const pf::View&);
bool isVerticallyCompact(const pf::View&);
bool isVerticallyRegular(const pf::View&);

// A backdrop of style 0 that covers the view, follows its size, takes touches and lies behind every other subview.
std::shared_ptr<pf::View> addBackdropView(pf::View&);

} // namespace View_GVAdditions
