#pragma once

#include "framework/Views/View+GVToolbar.h"
#include "platform/ui/ImageView.h"

#include <memory>

// The stretchable button artwork behind a custom bar button item. It follows the toolbar it sits in: the compact
// artwork in a mini bar, the normal one otherwise, keeping its origin and width and taking the artwork's height.
// Main thread only.
class GVToolbarItemBackground : public pf::ImageView, public GVToolbarMiniBarStateHandling {
public:
    static std::shared_ptr<GVToolbarItemBackground> create(std::shared_ptr<pf::Image> image = nullptr);
    explicit GVToolbarItemBackground(std::shared_ptr<pf::Image> image = nullptr);

    void GVToolbarUpdateForMiniBarState(bool mini) override;

    pf::String className() const override { return "GVToolbarItemBackground"; }
};
