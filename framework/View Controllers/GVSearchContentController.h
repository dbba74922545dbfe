#pragma once

#include "platform/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <optional>

class GVSearchContainerViewController;

// What a search container needs of the list it wraps (the content is also a view controller).
class GVSearchContentController {
public:
    // The arguments of a scroll view's will-end-dragging event.
    using WillEndDraggingBlock
        = std::function<void(pf::ScrollView&, pf::Point velocity, pf::Point* targetContentOffset)>;

    virtual ~GVSearchContentController() = default;
    // The scroll view whose insets and offset the container manages, or null.
    virtual std::shared_ptr<pf::ScrollView> contentScrollView() = 0;
    // To be called whenever a drag of the content scroll view ends; an empty block takes it back.
    virtual void setContentScrollViewWillEndBlock(WillEndDraggingBlock) = 0;
    // Sent once, after the container's view has loaded.
    virtual void configureSearchContainerViewController(GVSearchContainerViewController&) = 0;
    // Yes when the content has a header of its own; the layout guides then stay out of the insets. None means no.
    virtual std::optional<bool> hasHeaderView() { return std::nullopt; }
};
